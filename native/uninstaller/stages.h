// The uninstaller's two stages: the switch that selects the cleanup stage, and the name of the
// temporary copy that runs it.
#pragma once
#include "common/wtext.h"

constexpr wchar_t kCleanupSwitch[] = L"--cleanup";
constexpr wchar_t kTempCopyPrefix[] = L"KLN_Uninstaller";
constexpr wchar_t kTempCopySuffix[] = L".exe";

// The cleanup stage runs when "--cleanup" occurs anywhere in the command line, even inside a word.
inline bool isCleanupStage(const wchar_t* commandLine) { return contains(commandLine, kCleanupSwitch); }

// tempFolder (which ends with a separator) + "KLN_Uninstaller" + process id + ".exe".
inline void appendTempCopyPath(WBuf& out, const wchar_t* tempFolder, unsigned long processId) {
  append(out, tempFolder);
  append(out, kTempCopyPrefix);
  appendDecimal(out, processId);
  append(out, kTempCopySuffix);
}

// True for a name the first stage gives its copy: "KLN_Uninstaller", a process id (1 to 10 digits,
// no leading zero) and ".exe", in exactly this case. Nothing else in the temporary folder is ours.
inline bool isTempCopyName(const wchar_t* name) {
  const int prefix = wlen(kTempCopyPrefix);
  for (int i = 0; i < prefix; i++)
    if (name[i] != kTempCopyPrefix[i]) return false;
  const wchar_t* p = name + prefix;
  if (*p < L'1' || *p > L'9') return false;
  int digits = 0;
  while (*p >= L'0' && *p <= L'9') p++, digits++;
  if (digits > 10) return false;
  for (int i = 0; kTempCopySuffix[i]; i++)
    if (p[i] != kTempCopySuffix[i]) return false;
  return !p[wlen(kTempCopySuffix)];
}
