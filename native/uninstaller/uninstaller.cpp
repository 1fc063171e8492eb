// Uninstall_Kinloom.exe: removes the installation in two stages. The first stage (started from the
// installation folder) asks, copies itself to the temporary folder and starts the copy with
// "--cleanup"; the copy waits for the first stage to end, removes the copies earlier uninstalls left
// in the temporary folder, then deletes the files, shortcuts, registration and the emptied folder.
// While Kinloom is running, both stages ask again before anything is removed. The browser profile
// with the user's trees is never touched.
// Exit codes: 0 done or declined, 1 installation folder unknown, 2 own path unreadable, 3 no temporary
// folder, 4 copy failed, 5 copy did not start.
#include "common/nocrt.h"

#include "common/layout.h"
#include "uninstaller/stages.h"

namespace {

constexpr wchar_t kUninstallQuestion[] =
    L"Uninstall Kinloom?\n\nThis removes the application and its shortcuts, but DOES NOT delete your saved "
    L"family trees, photos, or backups.\n\nClose Kinloom before continuing.";
constexpr wchar_t kNoInstallFolderError[] = L"Cannot determine the protected app installation directory.";
constexpr wchar_t kNoSelfError[] = L"Unable to identify the uninstaller executable.";
constexpr wchar_t kNoTempError[] = L"Cannot access the temporary directory for uninstall.";
constexpr wchar_t kCopyError[] = L"Unable to prepare the uninstaller. Close the application and try again.";
constexpr wchar_t kStartError[] = L"Unable to run the uninstaller cleanup stage.";
constexpr wchar_t kStillOpenQuestion[] =
    L"Kinloom is still open.\n\nClose all Kinloom windows, then choose Yes to continue uninstalling. Choose No "
    L"to cancel; nothing has been removed.";
constexpr wchar_t kRemovedNotice[] =
    L"Kinloom app files have been removed.\n\nYour family-tree saves and photos are still preserved in:\n"
    L"%LOCALAPPDATA%\\Kinloom\\BrowserProfile\\\n\nAny remaining files in the installation folder can be "
    L"removed manually.";

constexpr int kSelfCap = 2038;
constexpr int kTempCap = 1948;
constexpr DWORD kFirstStageGraceMs = 900;

wchar_t gSelf[kSelfCap];
wchar_t gTemp[kTempCap];
wchar_t gCopy[kPathCap];
wchar_t gCommand[kPathCap];
wchar_t gFolder[kPathCap];
wchar_t gPath[kPathCap];

// Sets folder to the installation folder; false when the local application-data folder is unknown,
// since the bare sub-path would lie under the root of the current drive.
bool installFolder(WBuf& folder) {
  resolveLocalAppData(folder, kLocalAppDataEnvCap);
  append(folder, kInstallSubPath);
  return folder.len > wlen(kInstallSubPath);
}

// True while a program runs from the installed Kinloom.exe (the launcher waits there for as long as
// Edge shows Kinloom). A running program's file cannot be opened for writing, and one that another
// program holds without sharing deletion cannot be opened for deletion; either way it would stay
// behind. A missing file is not in use.
bool launcherInUse(const WBuf& folder) {
  WBuf path = wbuf(gPath, kPathCap);
  append(path, folder.s);
  appendPath(path, kLauncherName);
  HANDLE file = CreateFileW(path.s, DELETE | FILE_WRITE_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_SHARING_VIOLATION;
  CloseHandle(file);
  return false;
}

// Asks again for as long as Kinloom is running: true once it is closed, false when the user cancels.
bool launcherClosed(const WBuf& folder) {
  while (launcherInUse(folder))
    if (!askYesNo(kStillOpenQuestion, MB_ICONQUESTION)) return false;
  return true;
}

int firstStage() {
  if (!askYesNo(kUninstallQuestion, MB_ICONQUESTION)) return 0;
  // Without an installation folder there is nothing to check; the cleanup stage reports it.
  WBuf folder = wbuf(gFolder, kPathCap);
  if (installFolder(folder) && !launcherClosed(folder)) return 0;
  const DWORD n = GetTempPathW(kTempCap, gTemp);
  if (n == 0 || n >= DWORD(kTempCap)) return fail(kNoTempError, 3);

  WBuf copy = wbuf(gCopy, kPathCap);
  appendTempCopyPath(copy, gTemp, GetCurrentProcessId());
  if (!CopyFileW(gSelf, copy.s, FALSE)) return fail(kCopyError, 4);

  WBuf command = wbuf(gCommand, kPathCap);
  appendChar(command, L'"');
  append(command, copy.s);
  append(command, L"\" ");
  append(command, kCleanupSwitch);
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process = {};
  if (!CreateProcessW(copy.s, command.s, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
    return fail(kStartError, 5);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return 0;
}

void deleteInFolder(const WBuf& folder, const wchar_t* name) {
  WBuf path = wbuf(gPath, kPathCap);
  append(path, folder.s);
  appendPath(path, name);
  DeleteFileW(path.s);
}

void deleteShortcut(int csidl) {
  WBuf path = wbuf(gPath, kPathCap);
  if (!shellFolder(path, csidl)) return;
  appendPath(path, kShortcutName);
  DeleteFileW(path.s);
}

// The copy inherits the first stage's current directory, which is the installation folder when the
// uninstaller was started from there (a double-click in that folder). A process's current directory
// cannot be removed, so the cleanup stage works from its own folder instead.
void leaveCurrentDirectory() {
  WBuf own = wbuf(gPath, kPathCap);
  append(own, gSelf);
  truncate(own, lastSeparator(own) + 1);
  if (own.len) SetCurrentDirectoryW(own.s);
}

// A program cannot delete its own file while it runs, so every cleanup stage leaves its copy in the
// temporary folder. Removes the copies earlier uninstalls left there: files named exactly like such a
// copy, except this program's own name. A copy that is still running cannot be deleted and stays.
void removeEarlierCopies() {
  const DWORD n = GetTempPathW(kTempCap, gTemp);
  if (n == 0 || n >= DWORD(kTempCap)) return;
  WBuf own = wbuf(gPath, kPathCap);
  append(own, gSelf);
  const wchar_t* ownName = own.s + lastSeparator(own) + 1;
  const int ownLength = wlen(ownName);

  WBuf pattern = wbuf(gCopy, kPathCap);
  append(pattern, gTemp);
  append(pattern, kTempCopyPrefix);
  append(pattern, L"*");
  append(pattern, kTempCopySuffix);
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(pattern.s, &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    if (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) continue;
    if (!isTempCopyName(found.cFileName) || equalsIgnoringAsciiCase(ownName, ownLength, found.cFileName)) continue;
    WBuf copy = wbuf(gCopy, kPathCap);
    append(copy, gTemp);
    append(copy, found.cFileName);
    DeleteFileW(copy.s);
  } while (FindNextFileW(search, &found));
  FindClose(search);
}

int cleanupStage() {
  Sleep(kFirstStageGraceMs);
  removeEarlierCopies();
  WBuf folder = wbuf(gFolder, kPathCap);
  // Without a base the path would be relative to a drive root: delete nothing.
  if (!installFolder(folder)) return fail(kNoInstallFolderError, 1);
  // Kinloom may have been opened again since the first stage, or this stage started on its own.
  if (!launcherClosed(folder)) return 0;
  leaveCurrentDirectory();

  deleteInFolder(folder, kLauncherName);
  deleteInFolder(folder, kDocumentName);
  deleteInFolder(folder, kUninstallerName);
  deleteShortcut(CSIDL_PROGRAMS);
  deleteShortcut(CSIDL_DESKTOPDIRECTORY);
  RegDeleteKeyW(HKEY_CURRENT_USER, kUninstallKey);
  RemoveDirectoryW(folder.s);
  MessageBoxW(nullptr, kRemovedNotice, kCaption, MB_OK | MB_ICONINFORMATION);
  return 0;
}

}  // namespace

int run() {
  const DWORD n = GetModuleFileNameW(nullptr, gSelf, kSelfCap);
  if (n == 0) return fail(kNoSelfError, 2);
  gSelf[n < DWORD(kSelfCap) ? n : kSelfCap - 1] = 0;
  return isCleanupStage(GetCommandLineW()) ? cleanupStage() : firstStage();
}
