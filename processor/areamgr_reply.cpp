// The reply text of the area manager.
#include "processor/areamgr_reply.h"

#include <cstdarg>

#include "platform/platform.h"

void ReplyPrintf(AmgrReply* reply, const char* fmt, ...) {
  if (reply->replay) return;  // a request answered before: no second reply
  va_list args;
  va_start(args, fmt);
  AppendFormatted(&reply->text, fmt, args);
  va_end(args);
}
