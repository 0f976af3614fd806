// What the kordune_* tools share as Unix commands: "-" names standard input and "--" ends the
// options; Ctrl-C ends a tool with one line "NAME: interrupted" and the end of a process stopped by
// SIGINT (status 130 in the shell); a reader that closes the pipe (`| head`) ends it quietly, as it
// ends cat (status 141); any other write to standard output that fails (a full disk, standard
// output closed) ends it with one line "NAME: cannot write to standard output: CAUSE" and status 1.
// With standard error closed, standard output still holds the output alone, and the status is the
// same. An option value a tool cannot read, an unknown option or a wrong number of files is a
// usage error: a line with the reason, then the usage line, status 2; "-h" and "--help" print
// the help to standard output (status 0).
#pragma once

#include <signal.h>
#include <unistd.h>

#include <fmt/format.h>

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace kordune_tools {

// The path that stands for standard input; a file of that name is "./-".
inline constexpr std::string_view kStdin = "-";

// The line Ctrl-C prints, made before the signal can come (the handler may only copy it out).
inline constinit char interrupted_line[256] = {};
inline constinit std::size_t interrupted_length = 0;
// The name the tool's messages start with.
inline constinit const char* tool_name = "kordune";
// errno of the first write to standard output that failed; 0 while every write succeeded.
inline constinit int output_errno = 0;

inline void on_interrupt(int) {
  ssize_t ignored = write(STDERR_FILENO, interrupted_line, interrupted_length);
  (void)ignored;
  // Ends by the signal itself (pending until the handler returns), so that the shell that started
  // the tool learns that it was interrupted.
  signal(SIGINT, SIG_DFL);
  raise(SIGINT);
}

// A tool started with standard error closed (`2>&-`) says nothing, and /dev/null holds
// descriptor 2, so that no file the tool opens takes its place and receives its messages.
inline void hold_closed_standard_error() {
  if (fcntl(STDERR_FILENO, F_GETFD) != -1 || errno != EBADF) return;
  const int null = open("/dev/null", O_WRONLY);
  if (null < 0 || null == STDERR_FILENO) return;
  dup2(null, STDERR_FILENO);
  close(null);
}

// Sets up the signals as the comment at the top of this file says. Where SIGINT is ignored (a
// background job) it stays ignored.
inline void start_tool(const char* name) {
  hold_closed_standard_error();
  tool_name = name;
  signal(SIGPIPE, SIG_DFL);  // the tool may be started with it ignored
  struct sigaction before {};
  sigaction(SIGINT, nullptr, &before);
  if (before.sa_handler == SIG_IGN) return;
  const int length =
      std::snprintf(interrupted_line, sizeof interrupted_line, "%s: interrupted\n", name);
  interrupted_length =
      length > 0 ? std::min(static_cast<std::size_t>(length), sizeof interrupted_line - 1) : 0;
  struct sigaction on_ctrl_c {};
  on_ctrl_c.sa_handler = on_interrupt;
  sigemptyset(&on_ctrl_c.sa_mask);
  sigaction(SIGINT, &on_ctrl_c, nullptr);
}

// The number `text` writes in decimal digits alone, when it is 1 or more and fits an int: an
// option value that is anything else is a usage error, never a number read as far as it goes.
inline std::optional<int> positive_count(std::string_view text) {
  int value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || text[0] == '-' || text[0] == '+' || error != std::errc() || stop != end ||
      value < 1) {
    return std::nullopt;
  }
  return value;
}

// Whether `arg` asks for the tool's help: "-h" or "--help", which print it to standard output and
// end the tool with status 0, as argparse and GNU tools do (a usage error prints it to standard
// error, status 2).
inline bool asks_for_help(std::string_view arg) { return arg == "-h" || arg == "--help"; }

// Writes `text` to standard error; nothing is said when standard error fails too (fmt::print
// would throw).
inline void note(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

// One line on standard error, "NAME: MESSAGE".
inline void complain(std::string_view message) {
  note(fmt::format("{}: {}\n", tool_name, message));
}

// A usage error: the reason on one line, "NAME: REASON", then the usage line, on standard error;
// the tool's exit status, 2.
inline int usage_error(std::string_view usage, std::string_view reason) {
  note(fmt::format("{}: {}\n{}", tool_name, reason, usage));
  return 2;
}

// Writes to standard output; false once a write has failed (nothing more is written).
inline bool write_output(std::string_view bytes) {
  if (output_errno != 0) return false;
  if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size()) {
    output_errno = errno != 0 ? errno : EIO;
    return false;
  }
  return true;
}

// The tool's exit status once standard output has taken everything (or `status` when nothing
// failed): 1, with a line saying why, when it did not.
inline int finish_output(int status) {
  if (output_errno == 0 && std::fflush(stdout) != 0) output_errno = errno != 0 ? errno : EIO;
  if (output_errno == 0 && std::fclose(stdout) != 0 && errno != EBADF) output_errno = errno;
  if (output_errno == 0) return status;
  // A descriptor that is not open: the tool was started with standard output closed (`>&-`).
  const char* cause = output_errno == EBADF ? "it is closed" : std::strerror(output_errno);
  complain(fmt::format("cannot write to standard output: {}", cause));
  return 1;
}

// Prints the help `text` to standard output; the tool's exit status: 0, or 1 (with the line that
// says why) when standard output cannot take it.
inline int print_help(std::string_view text) {
  write_output(text);
  return finish_output(0);
}

// The bytes of the file `path` (kStdin: of standard input, to its end); false, with the reason in
// `error`, when it cannot be read.
inline bool read_input(const std::string& path, std::string& bytes, std::string& error) {
  const bool is_stdin = path == kStdin;
  std::FILE* file = is_stdin ? stdin : std::fopen(path.c_str(), "rb");
  if (!file) {
    error = std::strerror(errno);
    return false;
  }
  bytes.clear();
  char buffer[1 << 16];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) {
    bytes.append(buffer, n);
  }
  const bool failed = std::ferror(file);
  const int cause = errno;
  if (!is_stdin) std::fclose(file);
  if (failed) {
    error = is_stdin && cause == EBADF ? "standard input is closed" : std::strerror(cause);
    return false;
  }
  return true;
}

}  // namespace kordune_tools
