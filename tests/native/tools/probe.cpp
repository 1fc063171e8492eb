// probe: reads back what setup wrote and what the programs carry, the way Windows itself reads it.
// Takes any number of queries and answers each under a "[QUERY ARGUMENT]" header line:
//   lnk PATH     the shortcut through the shell link object: path, arguments, description, working
//                folder, icon (one "key=value" line each), or "unreadable"
//   reg SUBKEY   the values of HKEY_CURRENT_USER\SUBKEY (as wine enumerates them): "name|type|bytes|data",
//                or "missing"
//   del SUBKEY   deletes HKEY_CURRENT_USER\SUBKEY with its subkeys
//   ver PATH     the file's version resource through version.dll, as Properties > Details reads it:
//                "file=", "product=" (four numbers), "flags=", "os=", "type=" (hexadecimal), one
//                "translation=LANGCODEPAGE" line each (eight hexadecimal digits), then
//                "LANGCODEPAGE NAME=text" for each standard string present; or "unreadable"
#include <windows.h>
#include <objbase.h>
#include <objidl.h>
#include <shellapi.h>
#include <shlobj.h>
#include <winver.h>

#include <string>

#include "out.h"

namespace {

int shortcut(const wchar_t* path) {
  IShellLinkW* link = nullptr;
  IPersistFile* file = nullptr;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                              reinterpret_cast<void**>(&link))) ||
      FAILED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file))) ||
      FAILED(file->Load(path, STGM_READ))) {
    writeLine(L"unreadable");
    return 1;
  }
  wchar_t text[4096];
  int icon = -1;
  text[0] = 0;
  link->GetPath(text, 4096, nullptr, SLGP_RAWPATH);
  writeLine(std::wstring(L"path=") + text);
  text[0] = 0;
  link->GetArguments(text, 4096);
  writeLine(std::wstring(L"arguments=") + text);
  text[0] = 0;
  link->GetDescription(text, 4096);
  writeLine(std::wstring(L"description=") + text);
  text[0] = 0;
  link->GetWorkingDirectory(text, 4096);
  writeLine(std::wstring(L"workdir=") + text);
  text[0] = 0;
  link->GetIconLocation(text, 4096, &icon);
  writeLine(std::wstring(L"icon=") + text + L"," + std::to_wstring(icon));
  file->Release();
  link->Release();
  return 0;
}

int registryValues(const wchar_t* subkey) {
  HKEY key;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, subkey, 0, KEY_READ, &key) != ERROR_SUCCESS) {
    writeLine(L"missing");
    return 1;
  }
  for (DWORD index = 0;; index++) {
    wchar_t name[512];
    BYTE data[8192];
    DWORD nameLen = 512, type = 0, size = sizeof(data);
    if (RegEnumValueW(key, index, name, &nameLen, nullptr, &type, data, &size) != ERROR_SUCCESS) break;
    std::wstring shown;
    if (type == REG_SZ || type == REG_EXPAND_SZ) shown.assign(reinterpret_cast<wchar_t*>(data), size / 2);
    if (!shown.empty() && shown.back() == 0) shown.pop_back();
    if (type == REG_DWORD) shown = std::to_wstring(*reinterpret_cast<DWORD*>(data));
    writeLine(std::wstring(name) + L"|" + std::to_wstring(type) + L"|" + std::to_wstring(size) + L"|" + shown);
  }
  RegCloseKey(key);
  return 0;
}

// Lower-case hexadecimal, at least width digits.
std::wstring hex(DWORD value, int width) {
  std::wstring text;
  for (; value || int(text.size()) < width; value >>= 4) text.insert(text.begin(), L"0123456789abcdef"[value & 15]);
  return text;
}

std::wstring fourNumbers(DWORD high, DWORD low) {
  return std::to_wstring(HIWORD(high)) + L"." + std::to_wstring(LOWORD(high)) + L"." + std::to_wstring(HIWORD(low)) +
         L"." + std::to_wstring(LOWORD(low));
}

int versionResource(const wchar_t* path) {
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(path, &ignored);
  std::string data(size, '\0');
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  if (!size || !GetFileVersionInfoW(path, 0, size, data.data()) ||
      !VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) || length < sizeof(*fixed)) {
    writeLine(L"unreadable");
    return 1;
  }
  writeLine(L"file=" + fourNumbers(fixed->dwFileVersionMS, fixed->dwFileVersionLS));
  writeLine(L"product=" + fourNumbers(fixed->dwProductVersionMS, fixed->dwProductVersionLS));
  writeLine(L"flags=" + hex(fixed->dwFileFlags & fixed->dwFileFlagsMask, 1));
  writeLine(L"os=" + hex(fixed->dwFileOS, 1));
  writeLine(L"type=" + hex(fixed->dwFileType, 1));
  WORD* translations = nullptr;
  if (!VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translations), &length))
    length = 0;
  static const wchar_t* const names[] = {L"Comments",     L"CompanyName",    L"FileDescription", L"FileVersion",
                                         L"InternalName", L"LegalCopyright", L"LegalTrademarks", L"OriginalFilename",
                                         L"PrivateBuild", L"ProductName",    L"ProductVersion",  L"SpecialBuild"};
  for (UINT i = 0; i + 1 < length / sizeof(WORD); i += 2) {
    const std::wstring block = hex(translations[i], 4) + hex(translations[i + 1], 4);
    writeLine(L"translation=" + block);
    for (const wchar_t* name : names) {
      wchar_t* text = nullptr;
      UINT chars = 0;
      const std::wstring query = L"\\StringFileInfo\\" + block + L"\\" + name;
      if (VerQueryValueW(data.data(), query.c_str(), reinterpret_cast<void**>(&text), &chars) && text)
        writeLine(block + L" " + name + L"=" + text);
    }
  }
  return 0;
}

}  // namespace

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argc < 3 || argc % 2 == 0) {
    writeLine(L"usage: probe (lnk PATH | reg SUBKEY | del SUBKEY | ver PATH)...");
    return 2;
  }
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::wstring query = argv[i];
    writeLine(L"[" + query + L" " + argv[i + 1] + L"]");
    if (query == L"lnk") shortcut(argv[i + 1]);
    else if (query == L"reg") registryValues(argv[i + 1]);
    else if (query == L"del") RegDeleteTreeW(HKEY_CURRENT_USER, argv[i + 1]);
    else if (query == L"ver") versionResource(argv[i + 1]);
    else writeLine(L"unknown query");
  }
  return 0;
}
