// End-to-end harness: fork/exec of the tool with its standard output in a
// file, a time limit, and helpers to read what the run produced.
#include "harness.h"

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <thread>

#include "test.h"

namespace {

// Returns an empty string for an unset variable, so every caller can concatenate paths without a
// null check.
std::string env(const char* name) {
  const char* v = getenv(name);
  return v ? v : "";
}

// The run's standard output or call log, as the tests compare it: without
// the carriage returns of the Windows build.
std::string readRunText(const std::string& path) { return withoutCarriageReturns(readText(path)); }

}  // namespace

// Only the exact value "1" selects the wine run; unset or any other value runs the tool natively.
bool underWine() { return env("IRPROBE_WINE") == "1"; }

// Each call makes a new temporary working directory. The child runs there with stdout and stderr
// sent to files and stdin from /dev/null. The parent polls every 20 ms until the child exits or
// the deadline passes, and reads the output files only after the child has been reaped.
ToolResult runTool(const ToolRun& run) {
  ToolResult r;
  r.workDir = makeTempDir("irprobe-e2e", env("IRPROBE_E2E_TMP"));
  const std::string bin = env("IRPROBE_BIN");
  const std::string simlib = env("IRPROBE_SIMLIB");
  // An empty variant makes an empty no-sdk directory inside the work directory and puts that on
  // the search path, so no SDK library can be found.
  const std::string libDir = run.variant.empty() ? r.workDir + "/no-sdk" : simlib + "/" + run.variant;
  const std::string logPath = r.workDir + "/calls.log";
  const std::string outPath = r.workDir + "/stdout.txt";
  const std::string errPath = r.workDir + "/stderr.txt";
  if (run.variant.empty()) mkdir(libDir.c_str(), 0755);
  mkdir((r.workDir + "/out").c_str(), 0755);  // the output directory most cases use

  std::vector<std::string> argv;
  // Under wine the wrapper script becomes the program, and the tool's path becomes the wrapper's
  // first argument.
  if (underWine()) argv.push_back(env("IRPROBE_TOOLS") + "/wine-run.sh");
  argv.push_back(bin);
  argv.insert(argv.end(), run.args.begin(), run.args.end());

  pid_t pid = fork();
  if (pid == 0) {
    // The codes 125 (chdir failed) and 127 (execv failed) show up as the result's exitCode.
    if (chdir(r.workDir.c_str()) != 0) _exit(125);
    int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int in = open("/dev/null", O_RDONLY);
    dup2(out, 1);
    dup2(err, 2);
    dup2(in, 0);
    // These variables are set in the child only, so the test process's own environment never
    // changes between runs.
    setenv("IRSIM_SCENARIO", run.scenario.c_str(), 1);
    setenv("IRSIM_LOG", logPath.c_str(), 1);
    if (underWine()) {
      setenv("IRPROBE_WINE_LIBDIR", libDir.c_str(), 1);
    } else {
      setenv("LD_LIBRARY_PATH", libDir.c_str(), 1);
    }
    std::vector<char*> cargv;
    for (auto& a : argv) cargv.push_back(const_cast<char*>(a.c_str()));
    cargv.push_back(nullptr);
    // execv does not search PATH, so IRPROBE_BIN (or the wrapper path) must be a usable path.
    execv(cargv[0], cargv.data());
    _exit(127);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(run.timeoutSeconds);
  // With no peekFor, peeked starts true and the loop never reads the output early.
  bool peeked = run.peekFor.empty();
  int status = 0;
  for (;;) {
    pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (!peeked) {
      const std::vector<std::string> lines = splitLines(readRunText(outPath));
      // rfind(prefix, 0) == 0 is a starts-with test. peeked stays true once set, so r.peek keeps
      // the lines from the first poll that saw the prefix.
      for (const auto& line : lines) peeked |= line.rfind(run.peekFor, 0) == 0;
      if (peeked) r.peek = lines;
    }
    // The deadline is checked after the waitpid, so a child that has already exited is collected
    // normally even if it is late. A killed child is reaped with a blocking wait so it leaves no
    // zombie.
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // A child ended by a signal, including the SIGKILL above, leaves exitCode at its default of -1.
  if (WIFEXITED(status)) r.exitCode = WEXITSTATUS(status);
  r.stdoutText = readRunText(outPath);
  r.lines = splitLines(r.stdoutText);
  r.calls = splitLines(readRunText(logPath));
  return r;
}

ToolResult runTool(const std::string& variant, const std::string& scenario, const std::vector<std::string>& args) {
  ToolRun run;
  run.variant = variant;
  run.scenario = scenario;
  run.args = args;
  return runTool(run);
}

// stat follows symbolic links and fails for reasons other than absence too; each failure gives -1.
int64_t fileSize(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return -1;
  return static_cast<int64_t>(st.st_size);
}

std::vector<std::string> listFiles(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    // stat rather than lstat, so a symbolic link to a regular file is listed; "." and ".." are
    // directories and drop out.
    while (dirent* e = readdir(d)) {
      std::string name = e->d_name;
      struct stat st;
      if (stat((dir + "/" + name).c_str(), &st) == 0 && S_ISREG(st.st_mode)) names.push_back(name);
    }
    closedir(d);
  }
  // readdir order is unspecified, so sorting makes names such as pair_000 and pair_001 come in
  // index order.
  std::sort(names.begin(), names.end());
  return names;
}

// A negative from starts at 0.
int findLine(const std::vector<std::string>& lines, const std::string& prefix, int from) {
  for (int i = std::max(from, 0); i < static_cast<int>(lines.size()); ++i)
    if (lines[i].rfind(prefix, 0) == 0) return i;
  return -1;
}

int countLines(const std::vector<std::string>& lines, const std::string& prefix) {
  int n = 0;
  for (const auto& l : lines) n += l.rfind(prefix, 0) == 0;
  return n;
}

std::vector<std::string> callNames(const ToolResult& r) {
  std::vector<std::string> names;
  for (const auto& c : r.calls) {
    size_t sp = c.find(' ');
    if (sp == std::string::npos) continue;
    // The name runs from after the first space up to '(' or the line's end. For "7
    // MAG_TriggerFFC(0,1)", sp is 1 and the result is "MAG_TriggerFFC". For "3 Stop", find returns
    // npos, so substr takes the rest of the line: "Stop". Lines without a space add nothing.
    names.push_back(c.substr(sp + 1, c.find('(', sp) - sp - 1));
  }
  return names;
}
