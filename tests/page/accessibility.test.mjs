// The dialogs as a screen reader meets them, read from the browser's accessibility tree: each is a dialog
// named by its title, every control in it has a name, the focus starts inside it and Tab goes round its
// controls without leaving it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useApp } from '../harness.mjs';

const app = useApp({ viewport: { width: 1366, height: 768 } });

const CONTROLS = new Set(['button', 'textbox', 'searchbox', 'combobox', 'listbox', 'checkbox', 'radio', 'slider',
  'spinbutton', 'link', 'switch', 'tab', 'menuitem', 'option', 'grid']);

// The open dialog's node of the accessibility tree and its controls: [role, name, focusable] of each.
async function dialogTree(cdp) {
  const { nodes } = await cdp.send('Accessibility.getFullAXTree');
  const byId = new Map(nodes.map(n => [n.nodeId, n]));
  const prop = (n, name) => ((n.properties || []).find(p => p.name === name) || { value: {} }).value.value;
  const dialogs = nodes.filter(n => !n.ignored && n.role && n.role.value === 'dialog' && prop(n, 'modal'));
  const dialog = dialogs[dialogs.length - 1];
  const controls = [];
  let focusInside = false;
  const walk = n => {
    if (!n) return;
    if (!n.ignored && n.role && CONTROLS.has(n.role.value)) {
      controls.push([n.role.value, n.name ? n.name.value.trim() : '', !!prop(n, 'focusable')]);
    }
    if (!n.ignored && prop(n, 'focused')) focusInside = true;
    (n.childIds || []).forEach(c => walk(byId.get(c)));
  };
  if (dialog) walk(dialog);
  return { name: dialog && dialog.name ? dialog.name.value : null, controls, focusInside };
}

// [dialog title, how it is opened (in the page, with the ids of the family)]
const DIALOGS = [
  ['Add person', () => openPersonModal(null)],
  ['Edit Ann Berg', ids => openPersonModal(ids.Ann)],
  ['Add child', ids => openPersonModal(null, 'child', ids.Ann)],
  ['Add spouse', ids => openPersonModal(null, 'spouse', ids.Ann)],
  ['Link an existing person', ids => { selected = ids.Ann; openLinkModal(); }],
  ['Merge profiles — review before combining', ids => openMergeModal(ids.Cy)],
  ['Unlink one relationship', ids => openWheelUnlink(ids.Ann)],
  ['Customize orb · Ann Berg', ids => openOrbStudio(ids.Ann)],
  ['Add parents to Cy Berg', ids => openWheelAddParents(ids.Cy)],
  ['How are these two related?', ids => openRelationFinder(ids.Ann)],
  ['People in your tree', () => openPeopleList()],
  ['Workspace settings', () => $('toolsBtn').click()],
  ['Save as GEDCOM', () => openGedcomExport()],
  ['Export your family tree', () => klnOpenTreeExport()],
  ['Save and restore your tree', () => openBackup()],
];

for (const [title, open] of DIALOGS)
  test(`the "${title}" dialog: named, every control named, the focus inside and kept there by Tab`, async () => {
    const ids = await app.build(['Ann Berg', 'Bob Berg', 'Cy Berg'], [['Ann Berg', 'Bob Berg', 'spouse'], ['Ann Berg', 'Cy Berg', 'parent']]);
    const key = Object.fromEntries(Object.entries(ids).map(([k, v]) => [k.split(' ')[0], v]));
    const cdp = await app.page.context().newCDPSession(app.page);
    try {
      await app.run(open, key);
      await app.page.waitForFunction(() => !$('modalLayer').classList.contains('hidden'));
      const tree = await dialogTree(cdp);
      assert.equal(tree.name, title);
      assert.deepEqual(tree.controls.filter(([, name]) => !name), [], 'controls without a name');
      assert.ok(tree.focusInside, 'the focus starts inside the dialog');
      const stops = tree.controls.filter(([, , focusable]) => focusable).length;
      for (let i = 0; i <= stops; i++) {
        await app.page.keyboard.press('Tab');
        assert.ok(await app.run(() => $('modalLayer').contains(document.activeElement)), `Tab ${i + 1} stays in the dialog`);
      }
    } finally {
      await cdp.detach();
      await app.run(() => { if (modalOpen()) closeModal(); });
    }
  });
