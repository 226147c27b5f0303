// The cause of the last failed platform call: kept as the system's error
// number, told as text in this one place.
#include <cerrno>
#include <cstring>

#include "platform/sysio.h"

namespace {
int lastError = 0;  // 0: no platform call has failed yet
}  // namespace

void NoteError(int err) { lastError = err; }

int Fail(int err) {
  NoteError(err);
  return 0;
}

int FailNone(int err) {
  NoteError(err);
  return -1;
}

int SavedLastError() { return lastError; }

void RestoreLastError(int saved) { lastError = saved; }

int LastErrorIsLocal() {
  switch (lastError) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
    case EACCES:
    case EPERM:
    case EROFS:
    case EIO:
    case EMFILE:
    case ENFILE:
    case ENOMEM:
    case ENOENT:
    case ENOTDIR:
      return 1;
    default:
      return 0;
  }
}

const char* LastErrorText() {
  if (lastError == 0) return "";
  if (lastError == kErrorNotRegular) return "Not a regular file";
  if (lastError == kErrorDamagedData) return "Damaged compressed data";
  if (lastError == kErrorCutData) return "Compressed data cut short";
  // The English text of the C library, whatever the locale of the run.
  const char* text = strerrordesc_np(lastError);
  return text ? text : "Unknown error";
}
