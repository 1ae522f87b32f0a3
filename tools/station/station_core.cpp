/*
 * Answers requests from the tool as a docking station, working on a StationState it shares with
 * its caller. OnRequest drops everything while a restart is running, and, with the filter option
 * on, any request equal to the last one within kRepeatWindow. It then passes the request to
 * Handle, which builds the answer frame for each known code. Writing a record takes two requests:
 * kWriteRequest records the target and kWriteData uses it up. Every change to the state calls
 * onChanged. Answers that need more than one frame carry a FollowUp for the caller.
 */
#include "tools/station/station_core.h"

#include <algorithm>

#include "protocol/certificate_list.h"
#include "protocol/commands.h"
#include "protocol/log_list.h"
#include "protocol/request_block.h"
#include "records/byte_order.h"
#include "records/docking_layout.h"
#include "records/record_text.h"
#include "tools/station/station_state.h"

namespace ql::station {
namespace {

namespace cmd = protocol::cmd;
using protocol::RequestBlock;

// The names come in the same order as the files are held in the state.
std::vector<std::string> Names(const std::vector<StationFile>& files) {
  std::vector<std::string> names;
  names.reserve(files.size());
  for (const StationFile& f : files) names.push_back(f.name);
  return names;
}

}  // namespace

StationCore::StationCore(StationState& state, std::function<std::time_t()> wallNow,
                         StationOptions options)
    : state_(state), wallNow_(std::move(wallNow)), options_(std::move(options)) {}

Reply StationCore::OnRequest(const RequestFrame& request, Clock::time_point now) {
  // During a restart the request gets no reply and is not stored as the last one, so it cannot
  // make a later request count as a repeat.
  if (Restarting(now)) return {};
  // last_ and lastAt_ move forward even for a dropped repeat. For example, the same frame sent
  // three times, each less than kRepeatWindow after the one before, gets one answer.
  const bool repeat =
      options_.repeatFilter && last_ && *last_ == request && now - lastAt_ < kRepeatWindow;
  last_ = request;
  lastAt_ = now;
  if (repeat) return {};
  return Handle(request, now);
}

void StationCore::FactoryDefault(Clock::time_point now) {
  // Only the three records are reset. The clock offset, logs, certificates and firmware stay. The
  // pending write target is cleared, so a kWriteData that comes next fails.
  const StationState sample = SampleStationState(state_.deviceType);
  state_.docking = sample.docking;
  state_.singleGas = sample.singleGas;
  state_.multiGas = sample.multiGas;
  pendingWriteTarget_.reset();
  if (onChanged) onChanged();
  restartUntil_ = now + kRestartTime;
}

Reply StationCore::Answer(std::uint8_t code, const Bytes& payload) const {
  return Reply{protocol::BuildAnswerFrame(code, payload), {}};
}

Bytes StationCore::ClockBlock() const {
  RequestBlock block;
  block.target = protocol::kTargetDocking;
  // The station's clock is the wall clock plus the offset set by kSetClock; with no offset it
  // reads the same as the host.
  block.SetLocalTime(wallNow_() + static_cast<std::time_t>(state_.clockOffset));
  const auto bytes = block.Bytes();
  return Bytes(bytes.begin(), bytes.end());
}

Reply StationCore::Handle(const RequestFrame& r, Clock::time_point now) {
  const auto target = [&]() -> std::optional<int> {
    const std::optional<RequestBlock> block = RequestBlock::Parse(r.payload);
    if (!block) return std::nullopt;
    return block->target & 0x0F;  // 16 more marks an auto-synced request
  };
  // The detector record this station holds for a target, if it matches its family.
  const auto detectorMatches = [&](int t) {
    // Device type 1 holds only the single-gas record and 2 only the multi-gas record; type 3
    // matches neither.
    return (t == protocol::kTargetSingleGas && state_.deviceType == 1) ||
           (t == protocol::kTargetMultiGas && state_.deviceType == 2);
  };

  switch (r.code) {
    case cmd::kDeviceType:
      return Answer(cmd::kDeviceType, {static_cast<std::uint8_t>(state_.deviceType)});
    case cmd::kReadRecord: {
      const auto t = target();
      if (t == protocol::kTargetDocking) {
        return Answer(cmd::kReadRecord, Bytes(state_.docking.begin(), state_.docking.end()));
      }
      if (t == protocol::kTargetSingleGas && detectorMatches(*t)) {
        return Answer(cmd::kReadRecord, Bytes(state_.singleGas.begin(), state_.singleGas.end()));
      }
      if (t == protocol::kTargetMultiGas && detectorMatches(*t)) {
        return Answer(cmd::kReadRecord, Bytes(state_.multiGas.begin(), state_.multiGas.end()));
      }
      // A target that is missing, cannot be parsed or does not match the station's family is
      // answered with a single 0 byte.
      return Answer(cmd::kReadRecord, {0});
    }
    case cmd::kWriteRequest: {
      const auto t = target();
      // A refused request clears the pending target, so a later kWriteData cannot write to a
      // target left over from an earlier request.
      if (t == protocol::kTargetDocking || (t && detectorMatches(*t))) {
        pendingWriteTarget_ = *t;
        return Answer(cmd::kWriteRequest, {});
      }
      pendingWriteTarget_.reset();
      return Answer(cmd::kWriteRequest, {0});
    }
    case cmd::kWriteData: {
      // The target is used up whether the write succeeds or fails, so each kWriteData needs its
      // own kWriteRequest.
      const std::optional<int> t = pendingWriteTarget_;
      pendingWriteTarget_.reset();
      std::span<std::uint8_t> record;
      if (t == protocol::kTargetDocking) record = state_.docking;
      if (t == protocol::kTargetSingleGas) record = state_.singleGas;
      if (t == protocol::kTargetMultiGas) record = state_.multiGas;
      const RecordType type = t == protocol::kTargetDocking     ? RecordType::Docking
                              : t == protocol::kTargetSingleGas ? RecordType::SingleGas
                                                                : RecordType::MultiGas;
      // The record must be the target's and carry its own length.
      if (record.empty() || r.payload.size() != record.size() ||
          records::RecordLength(type, r.payload) != record.size()) {
        // For example, with no pending target the record span stays empty, and the write fails
        // even though type falls through to MultiGas. A payload one byte shorter than the target's
        // record fails too.
        return Answer(cmd::kWriteFail, {});
      }
      std::copy(r.payload.begin(), r.payload.end(), record.begin());
      // The overrides are applied after the copy. Entries that do not parse are skipped.
      // ApplyEdits' result is ignored, so the answer reports success either way.
      for (const std::string& text : state_.storeDifferently) {
        if (const auto edit = records::ParseAssignment(text)) {
          (void)records::ApplyEdits(type, record, std::span(&*edit, 1));
        }
      }
      if (onChanged) onChanged();
      // The answer byte is 1 when the station reports its detector link as USB-linked, otherwise
      // 0.
      return Answer(cmd::kWriteData, {static_cast<std::uint8_t>(state_.usbLinked ? 1 : 0)});
    }
    case cmd::kReadClock:
      return Answer(cmd::kReadClock, ClockBlock());
    case cmd::kSetClock: {
      const std::optional<RequestBlock> block = RequestBlock::Parse(r.payload);
      // A payload that does not parse still gets the station's current clock as its answer.
      if (!block) return Answer(cmd::kSetClock, ClockBlock());
      // A time that names no date and time of the calendar leaves the clock as it is.
      if (const auto wanted = protocol::LocalTimeToEpoch(block->time)) {
        // The offset is signed 64-bit. For example, a wanted time 3600 s behind the host gives an
        // offset of -3600, and ClockBlock then reports an hour behind.
        state_.clockOffset =
            static_cast<std::int64_t>(*wanted) - static_cast<std::int64_t>(wallNow_());
        if (onChanged) onChanged();
      }
      return Answer(cmd::kSetClock, ClockBlock());
    }
    case cmd::kLogList:
      // No logs, or no link to the detector's storage: nothing to list.
      if (state_.logs.empty() || !state_.usbLinked) return Answer(cmd::kLogList, {});
      return Answer(cmd::kLogList, protocol::BuildLogList(Names(state_.logs)));
    case cmd::kLogFile: {
      const std::string name = protocol::SlotToName(r.payload);
      const bool found = std::any_of(state_.logs.begin(), state_.logs.end(),
                                     [&](const StationFile& f) { return f.name == name; });
      // The file is sent through the SendLog follow-up, which carries the name; this answer only
      // says 1 (found) or 0.
      if (!found || !state_.usbLinked) return Answer(cmd::kLogFile, {0});
      Reply reply = Answer(cmd::kLogFile, {1});
      reply.followUp = {FollowUp::Kind::SendLog, name, {}, {}};
      return reply;
    }
    case cmd::kCertificateList:
      if (state_.certificates.empty()) return Answer(cmd::kCertificateList, {});
      return Answer(cmd::kCertificateList,
                    protocol::BuildCertificateList(Names(state_.certificates)));
    case cmd::kCertificateData: {
      const std::string name = protocol::SlotToName(r.payload);
      // The first certificate with that name and a size that fits is sent. A longer file with the
      // same name is skipped, and a later one may still match.
      for (const StationFile& f : state_.certificates) {
        // A file too long for one answer is not a certificate this station can give.
        if (f.name == name && f.content.size() <= protocol::kMaxAnswerPayload) {
          return Answer(cmd::kCertificateData, f.content);
        }
      }
      return Answer(cmd::kCertificateData, {});
    }
    case cmd::kFirmwareDocking:
    case cmd::kFirmwareSingleGas:
    case cmd::kFirmwareMultiGas: {
      // Firmware for any family is accepted with 1. The payload's bytes become the firmware name,
      // and the image itself arrives through the ReceiveFirmware follow-up.
      Reply reply = Answer(r.code, {1});
      reply.followUp.kind = FollowUp::Kind::ReceiveFirmware;
      reply.followUp.family = r.code == cmd::kFirmwareDocking     ? RecordType::Docking
                              : r.code == cmd::kFirmwareSingleGas ? RecordType::SingleGas
                                                                  : RecordType::MultiGas;
      reply.followUp.firmwareName.assign(r.payload.begin(), r.payload.end());
      return reply;
    }
    case cmd::kWriteSerialNumber: {
      // The serial number goes into the station's own record: the payload's first bytes
      // as they came, NUL-padded.
      records::le::StoreText(state_.docking, records::docking_layout::kSerialNumber,
                             std::string(r.payload.begin(), r.payload.end()));
      if (onChanged) onChanged();
      return Answer(cmd::kWriteSerialNumber, {});
    }
    case cmd::kFactoryDefault: {
      // The answer is built before the reset, so it still goes out. After that the station counts
      // as restarting, and OnRequest ignores requests until the restart time has passed.
      Reply reply = Answer(cmd::kFactoryDefault, {});
      FactoryDefault(now);
      return reply;
    }
    case cmd::kEraseFirmware:
      // The station's own firmware is gone; the detectors' images it keeps stay.
      state_.firmware.erase(RecordType::Docking);
      return Answer(cmd::kEraseFirmware, {});
    case cmd::kSelfTest:
      return Answer(cmd::kSelfTest, {});
    case cmd::kEthernetLinkTest:
      // Up is reported as 0 and down as 1.
      return Answer(cmd::kEthernetLinkTest, {static_cast<std::uint8_t>(state_.ethernetUp ? 0 : 1)});
    case cmd::kIpAddress:
      return Answer(cmd::kIpAddress, Bytes(state_.ipAddress.begin(), state_.ipAddress.end()));
    default:
      return {};  // not a request this station knows: ignored
  }
}

}  // namespace ql::station
