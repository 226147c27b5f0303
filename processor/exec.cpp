// EXEC: the area's command line split into words, the received file's values
// put into the arguments only, and the program run with a time limit. Nothing
// from a TIC file ever reaches a shell or the name of the program.
#include "processor/exec.h"

#include "netmail/bso.h"
#include "netmail/route.h"
#include "toolbox/address.h"
#include "toolbox/log.h"

namespace {

// The values of %f, %a and %t.
struct ExecValues {
  const char* file;
  const char* tag;
  const char* origin;
};

// word with %f, %a, %t and %% replaced; any other '%' stays as written.
std::string Substitute(const std::string& word, const ExecValues* values) {
  std::string out;
  for (size_t i = 0; i < word.size(); ++i) {
    char next = i + 1 < word.size() ? word[i + 1] : '\0';
    const char* value = nullptr;
    if (word[i] == '%') {
      if (next == 'f') value = values->file;
      if (next == 'a') value = values->tag;
      if (next == 't') value = values->origin;
      if (next == '%') value = "%";
    }
    if (value) {
      out += value;
      ++i;
    } else {
      out += word[i];
    }
  }
  return out;
}

}  // namespace

std::vector<std::string> ExecWords(const char* command) {
  std::vector<std::string> words;
  const char* p = command;
  for (;;) {
    while (*p == ' ' || *p == '\t') p++;
    if (!*p) return words;
    const char* start = p;
    while (*p && *p != ' ' && *p != '\t') p++;
    words.emplace_back(start, static_cast<size_t>(p - start));
  }
}

void RunAreaExec(const ConfigSettings* config, RunState* run, const TicInfo* tic,
                 const AreaEntry* area, const char* onDisk) {
  if (!area->exec) return;
  std::vector<std::string> words = ExecWords(area->exec);
  if (words.empty()) return;
  FidoAddress none{};
  char origin[kAddressTextSize];
  FormatAddress(CompareAddress(&tic->origin, &none) != 0 ? &tic->origin : &tic->from, origin);
  const ExecValues values{onDisk, area->tag, origin};
  std::string shown = words[0];
  for (size_t i = 1; i < words.size(); ++i) {
    words[i] = Substitute(words[i], &values);
    shown += " " + words[i];
  }
  std::vector<const char*> argv;
  for (const std::string& word : words) argv.push_back(word.c_str());
  argv.push_back(nullptr);

  const char* program = words[0].c_str();
  WriteLog(run->log, 1, "Exec: %s", shown.c_str());
  // The program may take up to EXECTIMEOUT: the mailer must not find our
  // nodes busy all that time.
  ReleaseBusyFlags(run->log, run->route->held);
  int killed = 0;
  int status = RunProgramWithin(argv.data(), nullptr, config->execTimeout, &killed);
  if (killed) {
    WriteLog(run->log, 1, "ERROR: Exec '%s' killed after %d seconds", program, config->execTimeout);
  } else if (status < 0) {
    WriteLog(run->log, 1, "ERROR: Exec '%s' could not be started: %s", program, LastErrorText());
  } else if (status != 0) {
    WriteLog(run->log, 1, "ERROR: Exec '%s' ended with exit status %d", program, status);
  } else {
    WriteLog(run->log, 2, "Exec: '%s' ended with exit status 0", program);
    return;
  }
  run->execFailed++;
}
