// Messages and dialogs: the toast, the one dialog layer, and form field reading. While a dialog is open,
// Tab and Shift+Tab go round its own controls and focus cannot land on the page behind it; when it closes,
// the focus goes back to where it was before it opened.
// Owns: toastTimer, modalReturnFocus, modalKeysWired.

let toastTimer = null;
let modalReturnFocus = null;
let modalKeysWired = false;

function showToast(msg) {
  const el = $('toast');
  el.textContent = msg;
  el.classList.add('show');
  clearTimeout(toastTimer);
  toastTimer = setTimeout(() => el.classList.remove('show'), 4200);
}

function toast(msg) {
  showToast(msg);
}

// Opens a dialog in place of any open one. `inner` is markup; `title` and `saveLabel` are plain text.
function modal(title, inner, saveLabel, saveFn) {
  const layer = $('modalLayer');
  wireModalKeys(layer);
  const active = document.activeElement;
  if (active && active !== document.body && !layer.contains(active)) modalReturnFocus = active;
  layer.className = 'modalcover';
  layer.innerHTML =
    '<div class="modal" role="dialog" aria-modal="true" aria-labelledby="modalTitle">' +
    '<h2 id="modalTitle">' + html(title) + '</h2>' +
    '<div class="modalbody">' + inner + '</div>' +
    '<div class="modalfoot"><button type="button" class="ghost" id="modalCancel">Cancel</button>' +
    '<button type="button" class="primary" id="modalSave">' + html(saveLabel) + '</button></div></div>';
  $('modalCancel').addEventListener('click', closeModal);
  $('modalSave').addEventListener('click', () => saveFn && saveFn());
  const first = layer.querySelector('input, select, textarea') || $('modalSave');
  first.focus({ preventScroll: true });
}

function closeModal() {
  const layer = $('modalLayer');
  const hadFocus = layer.contains(document.activeElement);
  layer.className = 'hidden';
  layer.innerHTML = '';
  const back = modalReturnFocus;
  modalReturnFocus = null;
  // Only a focus the dialog held goes back: code that closed it may have moved the focus on already.
  if ((hadFocus || document.activeElement === document.body) && back && back.isConnected) {
    try { back.focus({ preventScroll: true }); } catch (e) { /* an element that takes no focus any more */ }
  }
}

// The controls of the open dialog that Tab reaches, in order.
function modalFocusables(layer) {
  return [...layer.querySelectorAll('button, input, select, textarea, a[href], [tabindex]')].filter(el =>
    !el.disabled && el.tabIndex >= 0 && el.getClientRects().length > 0);
}

function wireModalKeys(layer) {
  if (modalKeysWired) return;
  modalKeysWired = true;
  layer.addEventListener('keydown', e => {
    // A dialog with an order of its own (the people list) moves the focus itself.
    if (e.key !== 'Tab' || e.defaultPrevented || !modalOpen()) return;
    const list = modalFocusables(layer);
    if (!list.length) return;
    const first = list[0], last = list[list.length - 1];
    const at = document.activeElement;
    if (e.shiftKey ? (at === first || !layer.contains(at)) : (at === last || !layer.contains(at))) {
      e.preventDefault();
      (e.shiftKey ? last : first).focus();
    }
  });
  // Focus that reaches the page behind an open dialog (a click through, a script) comes back into it.
  document.addEventListener('focusin', e => {
    if (!modalOpen() || layer.contains(e.target)) return;
    const list = modalFocusables(layer);
    if (list.length) list[0].focus({ preventScroll: true });
  });
}

function modalOpen() {
  return !$('modalLayer').classList.contains('hidden');
}

function val(id) {
  const el = $(id);
  return el && typeof el.value === 'string' ? el.value.trim() : '';
}
