// The reply text of the area manager.
#include "processor/areamgr_reply.h"

#include <cstdarg>
#include <cstdio>

void ReplyPrintf(AmgrReply* reply, const char* fmt, ...) {
  if (reply->replay) return;  // a request answered before: no second reply
  va_list args;
  va_start(args, fmt);
  va_list again;
  va_copy(again, args);
  int length = vsnprintf(nullptr, 0, fmt, args);
  va_end(args);
  if (length > 0) {
    size_t at = reply->text.size();
    reply->text.resize(at + static_cast<size_t>(length) + 1);
    vsnprintf(reply->text.data() + at, static_cast<size_t>(length) + 1, fmt, again);
    reply->text.resize(at + static_cast<size_t>(length));
  }
  va_end(again);
}
