// The Windows walk of the model-file rule (common/live_stt/model_file_trust_win32.h) as a program: for
// each path given, whether the file or folder there may be used in a model root other accounts can
// write, one line each ("<verdict> <breach> <where>"), after a line with this account's SID. Built by
// scripts/build-win32.sh; run by hand on Windows (or under wine, which says only what wine answers).

#include "live_stt/model_file_trust_win32.h"

#include <cstdio>
#include <string>

namespace {

const wchar_t* verdictName(model_trust::Verdict verdict) {
  switch (verdict) {
    case model_trust::Verdict::trusted:
      return L"trusted";
    case model_trust::Verdict::missing:
      return L"missing";
    case model_trust::Verdict::untrusted:
      return L"untrusted";
    case model_trust::Verdict::cannotCheck:
      return L"cannot-check";
  }
  return L"?";
}

const wchar_t* breachName(model_trust::Breach breach) {
  switch (breach) {
    case model_trust::Breach::none:
      return L"-";
    case model_trust::Breach::foreignOwner:
      return L"foreign-owner";
    case model_trust::Breach::othersMayChange:
      return L"others-may-change";
    case model_trust::Breach::notPlain:
      return L"not-plain";
  }
  return L"?";
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  std::wprintf(L"account %ls\n", model_trust::windows_walk::accountSid().c_str());
  for (int i = 1; i < argc; ++i) {
    const model_trust::windows_walk::Found found = model_trust::windows_walk::checkPath(argv[i]);
    std::wprintf(L"%ls %ls %ls%ls\n", verdictName(found.verdict), breachName(found.breach), found.where.c_str(),
                 found.administrators ? L" (administrators)" : L"");
  }
  return 0;
}
