// The logs group: the station's log list and the download of log files, through the
// engine's operations that the log page's buttons use.

#include <CLI/CLI.hpp>
#include <filesystem>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "records/record_text.h"
#include "tools/cli/commands.h"
#include "tools/cli/result_target.h"
#include "tools/cli/station_session.h"

namespace ql::cli {
namespace {

using engine::RequestOutcome;

// Fetches the station's log list; Ok with the rows in the session's ui.logRows.
ExitCode FetchLogList(StationSession& session) {
  const engine::RequestEnd end =
      session.Run(protocol::cmd::kLogList, [&] { session.Engine().RefreshLogList(); });
  return ExitCodeOf(end);
}

ExitCode List(const CommandContext& ctx) {
  if (!RequirePort(ctx)) return ExitCode::UsageOrFile;
  StationSession session(ctx);
  if (const ExitCode c = session.Connect(ctx.options.port); c != ExitCode::Ok) return c;
  if (const ExitCode c = FetchLogList(session); c != ExitCode::Ok) return c;
  // Names are the station's bytes: shown escaped, one name a line.
  for (const std::string& row : session.Ui().logRows) ctx.out << records::ShownText(row) << "\n";
  return ExitCode::Ok;
}

ExitCode Get(const CommandContext& ctx, const std::filesystem::path& dir,
             const std::vector<std::string>& names) {
  if (!CheckResultFolder(ctx, dir.string())) return ExitCode::UsageOrFile;
  if (!RequirePort(ctx)) return ExitCode::UsageOrFile;

  StationSession session(ctx);
  if (const ExitCode c = session.Connect(ctx.options.port); c != ExitCode::Ok) return c;
  if (const ExitCode c = FetchLogList(session); c != ExitCode::Ok) return c;
  auto& ui = session.Ui();
  // Only names the station lists can be asked for, as only listed rows can be checked.
  // Each NAME is given as logs list shows it; the station is asked for its own bytes.
  std::map<std::string, std::string> listed;
  for (const std::string& row : ui.logRows) listed.emplace(records::ShownText(row), row);
  std::vector<std::string> wanted;
  for (const std::string& name : names) {
    const auto it = listed.find(name);
    if (it == listed.end()) {
      ctx.err << "quaylink-cli: " << name << " is not in the station's log list\n";
      return ExitCode::Refused;
    }
    wanted.push_back(it->second);
  }
  const engine::RequestEnd end = session.Run(
      protocol::cmd::kLogFile, [&] { session.Engine().SaveLogs(wanted, dir); },
      StationSession::kTransferLimit);
  if (end.outcome == RequestOutcome::Done) {
    for (const std::string& name : names) ctx.out << (dir / name).string() << "\n";
    return ExitCode::Ok;
  }
  SayTransferFailure(ui, end);
  return ExitCodeOf(end);
}

}  // namespace

void AddLogsCommands(CLI::App& group, CommandContext& ctx) {
  group
      .add_subcommand("list",
                      "Print the names of the station's log files, one per line, in list order "
                      "(needs --port).")
      ->callback([&ctx] { ctx.result = List(ctx); });

  struct Words {
    std::string dir;
    std::vector<std::string> names;
  };
  const auto get = std::make_shared<Words>();
  CLI::App* getCommand =
      group.add_subcommand("get", "Save the named log files into the folder DIR (needs --port).");
  getCommand->add_option("--dir", get->dir, "The folder to save into")
      ->required()
      ->type_name("DIR");
  getCommand->add_option("names", get->names, "Log file names as logs list prints them")
      ->required()
      ->type_name("NAME");
  getCommand->callback([&ctx, get] { ctx.result = Get(ctx, get->dir, get->names); });
}

}  // namespace ql::cli
