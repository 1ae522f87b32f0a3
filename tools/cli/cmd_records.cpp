// Records as words: show a record (a configuration file or the station's), compare two,
// and set fields of a file, all through the table of records/record_text.h, so the labels,
// the value forms and the limits are the pages' own.

#include <CLI/CLI.hpp>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "io/file_io.h"
#include "records/record_text.h"
#include "tools/cli/commands.h"
#include "tools/cli/result_target.h"
#include "tools/cli/station_session.h"

namespace ql::cli {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using protocol::DeviceType;

// Larger than any record: a bigger file is refused without reading it whole.
constexpr std::size_t kFileLimit = 4096;

// A record and where it came from, for messages.
struct LoadedRecord {
  // Decides which table reading of the bytes applies; both loaders below set it explicitly.
  RecordType type = RecordType::Docking;
  // Has the record's exact size: LoadFile checks it by size and --type, and LoadFromStation checks
  // it against RecordSize(type).
  Bytes bytes;
};

// A word names the station only when --port is given. Without it, docking or detector is taken as
// a file path.
bool IsStationTarget(const CommandContext& ctx, const std::string& word) {
  return !ctx.options.port.empty() && (word == "docking" || word == "detector");
}

// Reads a configuration file; its type from --type or else from its size. nullopt after
// saying why on err.
std::optional<LoadedRecord> LoadFile(const CommandContext& ctx, const std::string& path,
                                     const std::optional<RecordType>& wanted) {
  // The same message covers a path that cannot be read and a file over kFileLimit.
  const auto bytes = io::ReadWholeFile(path, kFileLimit);
  if (!bytes) {
    ctx.err << "quaylink-cli: cannot read " << path << "\n";
    return std::nullopt;
  }
  // The size alone picks a type, for example 64 bytes gives docking. Any size not listed in the
  // message below gives nullopt.
  const auto bySize = records::RecordTypeOfSize(bytes->size());
  // --type is checked first, so a mismatch is reported against the size that type needs, even when
  // the size would fit another type.
  if (wanted && records::RecordSize(*wanted) != bytes->size()) {
    ctx.err << "quaylink-cli: " << path << " (" << bytes->size()
            << " bytes) is not a record of type " << records::RecordTypeWord(*wanted) << " ("
            << records::RecordSize(*wanted) << " bytes)\n";
    return std::nullopt;
  }
  // With no --type, an unknown size ends here.
  if (!bySize) {
    ctx.err << "quaylink-cli: " << path << " (" << bytes->size()
            << " bytes) is not a record (64 bytes docking, 112 bytes TKL, 100 bytes RVX)\n";
    return std::nullopt;
  }
  // --type wins over the type guessed from the size.
  return LoadedRecord{wanted.value_or(*bySize), *bytes};
}

// Reads the station's docking or detector record, as `read` does. On failure returns the
// exit code, its reason already said.
struct StationRead {
  // Empty on failure; code then holds the exit code to return.
  std::optional<LoadedRecord> record;
  ExitCode code = ExitCode::Ok;
};

// Opens its own session, then picks docking for the word docking. Otherwise it picks the detector
// record of the station's type: MultiGas, or SingleGas for any other type.
StationRead LoadFromStation(const CommandContext& ctx, const std::string& target) {
  StationSession session(ctx);
  if (const ExitCode c = session.Connect(ctx.options.port); c != ExitCode::Ok) return {{}, c};
  auto& ui = session.Ui();
  RecordType type = RecordType::Docking;
  if (target != "docking") {
    type = session.StationType() == DeviceType::MultiGas ? RecordType::MultiGas
                                                         : RecordType::SingleGas;
  }
  // A single-gas or multi-gas station has just read both records by itself.
  engine::RequestEnd end;
  // Connect keeps the read it waited for when the station has a detector record. Reusing it here
  // avoids a second read; it serves docking as well.
  if (session.AutomaticRead()) {
    end = *session.AutomaticRead();
  } else {
    ui.selectedRecord = type;
    end = session.Run(protocol::cmd::kReadRecord, [&] { session.Engine().PageRead(type); });
  }
  // Any outcome other than Done maps through ExitCodeOf: TimedOut gives NoAnswer, the rest give
  // Refused.
  if (end.outcome != engine::RequestOutcome::Done) return {{}, ExitCodeOf(end)};
  const auto it = ui.received.find(type);
  // A read can end Done and still hold no bytes for this type, or a wrong count. Both cases are
  // refused with 1.
  if (it == ui.received.end() || it->second.size() != records::RecordSize(type)) {
    ctx.err << "quaylink-cli: the station sent no " << target << " record\n";
    return {{}, ExitCode::Refused};
  }
  return {LoadedRecord{type, it->second}, ExitCode::Ok};
}

// An empty --type gives nullopt, so the size decides. Other words are already limited by CLI11's
// IsMember check on --type.
std::optional<RecordType> TypeOption(const std::string& word) {
  RecordType type;
  if (word.empty() || !ParseFamily(word, type)) return std::nullopt;
  return type;
}

// Prints from a file or from the station. --type together with a station source is a usage error,
// since the station's type comes from the station.
ExitCode Show(const CommandContext& ctx, const std::string& source, const std::string& typeWord,
              bool json) {
  std::optional<LoadedRecord> record;
  if (IsStationTarget(ctx, source)) {
    if (!typeWord.empty()) {
      ctx.err << "quaylink-cli: --type is for files; the station names its own record\n";
      return ExitCode::UsageOrFile;
    }
    StationRead read = LoadFromStation(ctx, source);
    if (!read.record) return read.code;
    record = std::move(read.record);
  } else {
    record = LoadFile(ctx, source, TypeOption(typeWord));
    if (!record) return ExitCode::UsageOrFile;
  }
  // A warning only goes to err: the fields are still printed, and the exit code stays Ok.
  if (const auto warning = records::RecordWarning(record->type, record->bytes)) {
    ctx.err << "quaylink-cli: warning: the record holds a value the page shows changed: "
            << *warning << "\n";
  }
  const auto fields = records::ShowRecord(record->type, record->bytes);
  if (json) {
    // Page order, as the text shows it.
    nlohmann::ordered_json object;
    // ordered_json keeps insertion order, so "type" comes before "fields" and the labels follow
    // ShowRecord's order.
    object["type"] = std::string(records::RecordTypeWord(record->type));
    object["fields"] = nlohmann::ordered_json::object();
    // A label given twice would overwrite its earlier value here, while the text form prints both
    // lines.
    for (const auto& field : fields) object["fields"][field.label] = field.value;
    // Values are valid UTF-8 (ShownText); replacing a bad byte keeps dump from throwing.
    ctx.out << object.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << "\n";
  } else {
    for (const auto& field : fields) ctx.out << field.label << ": " << field.value << "\n";
  }
  return ExitCode::Ok;
}

// Prints one line per differing field, as label: before → after. An empty list prints nothing.
void PrintDifferences(std::ostream& out, const std::vector<records::FieldDifference>& differences) {
  for (const auto& d : differences) {
    out << d.label << ": " << d.before << " \u2192 " << d.after << "\n";
  }
}

// As diff(1): 0 equal, 1 different, 2 trouble. A station that cannot be read is trouble
// too: its failures never give 1, which here means "different".
ExitCode Diff(const CommandContext& ctx, const std::string& first, const std::string& second,
              const std::string& typeWord) {
  // --type applies to both loads. Without it, the second file is read as the first record's type,
  // so B must have A's size or the command gives 2.
  const auto wanted = TypeOption(typeWord);
  std::optional<LoadedRecord> a;
  // Unlike Show, --type is not refused here for a station source; then it only governs how B is
  // read.
  if (IsStationTarget(ctx, first)) {
    StationRead read = LoadFromStation(ctx, first);
    if (!read.record) {
      // A timeout keeps 3, and every other station failure, a refused read included, becomes 2.
      return read.code == ExitCode::NoAnswer ? ExitCode::NoAnswer : ExitCode::UsageOrFile;
    }
    a = std::move(read.record);
  } else {
    a = LoadFile(ctx, first, wanted);
    if (!a) return ExitCode::UsageOrFile;
  }
  const auto b = LoadFile(ctx, second, wanted.value_or(a->type));
  if (!b) return ExitCode::UsageOrFile;
  // Compared under A's type; the load of B has made sure B has that type's size.
  const auto differences = records::DiffRecords(a->type, a->bytes, b->bytes);
  PrintDifferences(ctx.out, differences);
  // No difference gives 0, and any difference gives 1.
  return differences.empty() ? ExitCode::Ok : ExitCode::Refused;
}

// Every refusal comes before the write: assignments are parsed, then the file is loaded, the
// output is checked and the edits are applied. So a bad value or target leaves FILE untouched.
ExitCode Set(const CommandContext& ctx, const std::string& path,
             const std::vector<std::string>& assignments, const std::string& outPath,
             const std::string& typeWord) {
  std::vector<records::FieldEdit> edits;
  // Each assignment must parse before the file is read, and one bad Label=value stops the command
  // with 2.
  for (const auto& text : assignments) {
    const auto edit = records::ParseAssignment(text);
    if (!edit) {
      ctx.err << "quaylink-cli: " << text << " is not Label=value\n";
      return ExitCode::UsageOrFile;
    }
    edits.push_back(*edit);
  }
  const auto record = LoadFile(ctx, path, TypeOption(typeWord));
  if (!record) return ExitCode::UsageOrFile;
  ResultTarget result;
  // Without --out, FILE itself is replaced, and "-" sends the bytes to stdout. The check comes
  // before the edits are applied, so an unwritable target gives 2 before any value is judged.
  if (!result.Check(ctx, outPath.empty() ? path : outPath)) return ExitCode::UsageOrFile;
  // Edited as a copy, so record->bytes keeps the original for the list of changes.
  Bytes bytes = record->bytes;
  // ApplyEdits judges every edit by the page's rules. Its message is printed as it stands, with no
  // prefix, and the command gives 1.
  if (const base::Status refusal = records::ApplyEdits(record->type, bytes, edits); !refusal.ok()) {
    ctx.err << refusal.message << "\n";
    return ExitCode::Refused;
  }

  // Written whole under a temporary name, then renamed over the old file: a failed write
  // leaves the old file as it was.
  if (!result.Write(ctx, bytes)) return ExitCode::UsageOrFile;
  // Printed after the write, to stderr when the record went to stdout. An edit that leaves a field
  // as it was prints nothing.
  PrintDifferences(result.Lines(ctx), records::DiffRecords(record->type, record->bytes, bytes));
  return ExitCode::Ok;
}

}  // namespace

// Each subcommand keeps its parsed words in a struct held by shared_ptr. The callback captures it,
// so the values outlive this function and are filled by CLI11 before the callback runs.
void AddRecordsCommands(CLI::App& group, CommandContext& ctx) {
  struct ShowWords {
    std::string source;
    std::string type;
    bool json = false;
  };
  const auto show = std::make_shared<ShowWords>();
  CLI::App* showCommand = group.add_subcommand(
      "show", "Print a record's fields as the pages show them, one \"Label: value\" a line.");
  showCommand
      ->add_option("source", show->source,
                   "A configuration file, or with --port: docking or detector (the station's)")
      ->required()
      ->type_name("FILE|docking|detector");
  // Only the three family words pass. Any other word fails the parse before Show runs.
  showCommand->add_option("--type", show->type, "The file's record type (else from its size)")
      ->check(CLI::IsMember({"docking", "tkl", "rvx"}))
      ->type_name("docking|tkl|rvx");
  showCommand->add_flag("--json", show->json,
                        "One JSON object: the record type and its fields keyed by label");
  showCommand->callback(
      [&ctx, show] { ctx.result = Show(ctx, show->source, show->type, show->json); });

  struct DiffWords {
    std::string first;
    std::string second;
    std::string type;
  };
  const auto diff = std::make_shared<DiffWords>();
  CLI::App* diffCommand = group.add_subcommand(
      "diff", "List the fields that differ, \"label: old \u2192 new\"; exit 0 equal, 1 different.");
  diffCommand
      ->add_option("first", diff->first,
                   "A configuration file, or with --port: docking or detector (the station's)")
      ->required()
      ->type_name("A|docking|detector");
  // The second operand is always a file; only the first can name the station.
  diffCommand->add_option("second", diff->second, "A configuration file")
      ->required()
      ->type_name("B");
  diffCommand->add_option("--type", diff->type, "The files' record type (else from their size)")
      ->check(CLI::IsMember({"docking", "tkl", "rvx"}))
      ->type_name("docking|tkl|rvx");
  diffCommand->callback(
      [&ctx, diff] { ctx.result = Diff(ctx, diff->first, diff->second, diff->type); });

  struct SetWords {
    std::string file;
    std::vector<std::string> assignments;
    std::string out;
    std::string type;
  };
  const auto set = std::make_shared<SetWords>();
  CLI::App* setCommand = group.add_subcommand(
      "set", "Set fields of a configuration file through the page's rules; print what changed.");
  setCommand->add_option("file", set->file, "The configuration file")
      ->required()
      ->type_name("FILE");
  setCommand->add_option("assignments", set->assignments, "\"Label=value\", one per field")
      ->required()
      ->type_name("Label=value");
  setCommand
      ->add_option("--out", set->out,
                   "Write the result here instead of replacing FILE (- for standard output)")
      ->type_name("NEW");
  setCommand->add_option("--type", set->type, "The file's record type (else from its size)")
      ->check(CLI::IsMember({"docking", "tkl", "rvx"}))
      ->type_name("docking|tkl|rvx");
  setCommand->callback(
      [&ctx, set] { ctx.result = Set(ctx, set->file, set->assignments, set->out, set->type); });
}

}  // namespace ql::cli
