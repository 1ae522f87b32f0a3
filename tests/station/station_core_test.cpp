/*
 * Tests StationCore by sending it request frames through OnRequest and parsing the answer frames
 * it builds, checking both the answered bytes and the changes it makes to the StationState it
 * works on. The Station fixture owns a type-2 sample state, a wall time the tests move by hand,
 * and a steady-clock time that Ask moves one second per request, so the repeat filter never drops
 * a request. Other tests call OnRequest directly with close times to exercise that filter and the
 * quiet period after a factory default. ServiceRequest runs a table of single requests, each with
 * an optional state setup, the expected payload, a state check and whether onChanged must fire.
 */
#include "tools/station/station_core.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>

#include "protocol/name_slot.h"
#include "records/docking_info.h"
#include "records/multi_gas.h"
#include "records/single_gas.h"
#include "tests/support/refusal.h"
#include "tools/station/station_state.h"

namespace ql::station {
namespace {

using namespace std::chrono_literals;

// Splits an answer frame back into its code and payload (length high byte first).
RequestFrame Parse(const Bytes& frame) {
  // A frame wraps its payload in 7 bytes: the code at index 1, the length at 2 and 3, the payload
  // from index 4, and three more bytes after it. A 2-byte payload gives frame[2] = 0, frame[3] = 2
  // and a 9-byte frame.
  EXPECT_GE(frame.size(), 7u);
  const std::size_t n = (static_cast<std::size_t>(frame[2]) << 8) | frame[3];
  EXPECT_EQ(frame.size(), n + 7);
  return {frame[1], Bytes(frame.begin() + 4, frame.begin() + 4 + static_cast<long>(n))};
}

// A 28-byte request block with zeros everywhere except the first byte, which holds the target's
// low byte.
Bytes Block(std::int32_t target) {
  Bytes b(28, 0);
  b[0] = static_cast<std::uint8_t>(target);
  return b;
}

// The name copied into the start of a 20-byte slot and padded with zeros, the form the log and
// certificate requests take.
Bytes Slot(const std::string& name) {
  Bytes b(20, 0);
  std::copy(name.begin(), name.end(), b.begin());
  return b;
}

class Station : public testing::Test {
 protected:
  // Sends one request, keeps its follow-up in `last`, and turns an empty reply into code 0 with no
  // payload, so a dropped request can still be compared.
  RequestFrame Ask(std::uint8_t code, Bytes payload = {}) {
    t += 1s;  // well apart: never taken for a repeated copy
    const Reply r = core.OnRequest({code, std::move(payload)}, t);
    // Overwritten by every Ask, so a test reads it right after the request it belongs to.
    last = r.followUp;
    return r.frame.empty() ? RequestFrame{0, {}} : Parse(r.frame);
  }
  StationState state = SampleStationState(2);
  std::time_t wall = 1700000000;
  // The core reads the wall time through this lambda, so changing `wall` moves the station clock;
  // the tests see the core's writes in `state` itself.
  StationCore core{state, [this] { return wall; }};
  // Starts at the clock's epoch; Ask advances it.
  Clock::time_point t{};
  FollowUp last;
};

TEST_F(Station, SampleRecordsAreOnesThePagesAccept) {
  for (int type : {1, 2, 3}) {
    const StationState s = SampleStationState(type);
    records::DockingInfoRecord d;
    d.bytes = s.docking;
    records::SingleGasOptionRecord sg;
    sg.bytes = s.singleGas;
    records::MultiGasOptionRecord mg;
    mg.bytes = s.multiGas;
    EXPECT_EQ(ql::test::RefusalOf(records::CheckDockingRecord(d)), std::nullopt);
    EXPECT_EQ(ql::test::RefusalOf(records::CheckSingleGasRecord(sg)), std::nullopt);
    EXPECT_EQ(ql::test::RefusalOf(records::CheckMultiGasRecord(mg)), std::nullopt);
    // 64 bytes is also the docking length the serial-number cases expect after a write.
    EXPECT_EQ(d.Length(), 64u);
  }
}

TEST_F(Station, RepeatedCopyIsAnsweredOnceUnlessItComesBackLater) {
  const RequestFrame request{0x40, {}};
  // The first copy is answered; copies 14 and 28 ms later are dropped as repeats.
  EXPECT_FALSE(core.OnRequest(request, t).frame.empty());
  EXPECT_TRUE(core.OnRequest(request, t + 14ms).frame.empty());
  EXPECT_TRUE(core.OnRequest(request, t + 28ms).frame.empty());
  // The tool resends after its 200 ms resend tick when the answer was lost.
  EXPECT_FALSE(core.OnRequest(request, t + 28ms + 200ms).frame.empty());
}

TEST_F(Station, WithoutTheRepeatFilterEveryCopyIsAnswered) {
  // With repeatFilter off, the same three close copies are each answered.
  StationCore everyCopy(state, [this] { return wall; },
                        {.repeatFilter = false, .logHeaderName = {}});
  const RequestFrame request{0x40, {}};
  for (auto at : {0ms, 14ms, 28ms}) {
    EXPECT_FALSE(everyCopy.OnRequest(request, t + at).frame.empty()) << at.count() << " ms";
  }
}

TEST_F(Station, RecordReadsFollowTheStationFamily) {
  // 0x33 answers with the target record's bytes as they stand in the state.
  EXPECT_EQ(Ask(0x33, Block(0)).payload, Bytes(state.docking.begin(), state.docking.end()));
  EXPECT_EQ(Ask(0x33, Block(2)).payload, Bytes(state.multiGas.begin(), state.multiGas.end()));
  // A record the station's type does not carry is answered with a single 0 byte.
  EXPECT_EQ(Ask(0x33, Block(1)).payload, Bytes{0}) << "not a single-gas station";
  EXPECT_EQ(Ask(0x33, Block(18)).payload.size(), 100u) << "16 more is an auto-synced read";
}

TEST_F(Station, WriteTakesTheRecordAnnouncedBy0x30) {
  auto record = state.docking;
  record[34] = 60;  // maximum bump time
  EXPECT_EQ(Ask(0x30, Block(0)).payload.size(), 0u) << "ready: not a one-byte answer";
  // 0x31 then carries the whole record; it is answered with code 0x31 and a 1, and the record
  // replaces the station's.
  const RequestFrame done = Ask(0x31, Bytes(record.begin(), record.end()));
  EXPECT_EQ(done.code, 0x31);
  EXPECT_EQ(done.payload, Bytes{1});
  EXPECT_EQ(state.docking, record);
}

TEST_F(Station, WritesThatDoNotFitAreRefused) {
  const Bytes docking(state.docking.begin(), state.docking.end());
  // A refused write is answered with code 0x32 instead of 0x31.
  EXPECT_EQ(Ask(0x31, docking).code, 0x32) << "no 0x30 before";
  EXPECT_EQ(Ask(0x30, Block(1)).payload, Bytes{0}) << "a single-gas record on a multi-gas station";
  Ask(0x30, Block(2));
  EXPECT_EQ(Ask(0x31, docking).code, 0x32) << "a docking record for the detector target";
  Bytes bad(state.multiGas.begin(), state.multiGas.end());
  // Byte 0 is taken as the record's length field, per the message below; 99 does not match.
  bad[0] = 99;
  // A fresh announcement before this attempt, so the refusal comes from the record alone.
  Ask(0x30, Block(2));
  EXPECT_EQ(Ask(0x31, bad).code, 0x32) << "a record whose length field is wrong";
}

TEST_F(Station, LogListSplitsIntoTheTwoTables) {
  state.logs.clear();
  for (int i = 0; i < 40; ++i) state.logs.push_back({"LOG" + std::to_string(i), {1}});
  const Bytes list = Ask(0x34).payload;
  // 40 logs: bytes 0–1 hold the total length, low byte first, byte 4 the count in the first table
  // (32) and byte 6 the count in the second (8).
  ASSERT_EQ(list.size(), 3208u);
  EXPECT_EQ(list[0] | (list[1] << 8), 3208);
  EXPECT_EQ(list[4], 32);
  EXPECT_EQ(list[6], 8);
  // Name slots start at byte 8, 20 bytes each, so the 33rd name begins at 8 + 32 × 20 = 648.
  EXPECT_EQ(protocol::SlotToName(Bytes(list.begin() + 8, list.begin() + 28)), "LOG0");
  EXPECT_EQ(protocol::SlotToName(Bytes(list.begin() + 648, list.begin() + 668)), "LOG32");
  state.logs.clear();
  // With no logs the answer has no payload at all, not even an empty header.
  EXPECT_TRUE(Ask(0x34).payload.empty());
}

TEST_F(Station, LogAndFirmwareRequestsAnnounceTheirTransfers) {
  // A known log name is answered with 1 and leaves a SendLog follow-up for the owner; an unknown
  // name gets 0 and no follow-up.
  EXPECT_EQ(Ask(0x35, Slot("EVT20261209.LOG")).payload, Bytes{1});
  EXPECT_EQ(last.kind, FollowUp::Kind::SendLog);
  EXPECT_EQ(last.logName, "EVT20261209.LOG");
  EXPECT_EQ(Ask(0x35, Slot("NOSUCH.LOG")).payload, Bytes{0});
  EXPECT_EQ(last.kind, FollowUp::Kind::None);
  // 0x38 carries the firmware file name as raw bytes, not in a slot.
  Ask(0x38, Bytes{'T', 'K', 'L', '.', 'b', 'i', 'n'});
  EXPECT_EQ(last.kind, FollowUp::Kind::ReceiveFirmware);
  EXPECT_EQ(last.family, RecordType::SingleGas);
  EXPECT_EQ(last.firmwareName, "TKL.bin");
}

TEST_F(Station, ClockRunsFromTheSetTime) {
  Bytes set = Block(0);
  const std::int32_t fields[6] = {2017, 12, 31, 23, 59, 59};
  // Six 32-bit fields from byte 4: year, month, day, hour, minute, second. 0xAF echoes the block
  // back.
  std::memcpy(&set[4], fields, sizeof fields);  // little-endian host, as the station
  const Bytes answer = Ask(0xAF, set).payload;
  EXPECT_EQ(answer, set);
  wall += 2;  // two seconds later the station is in the new year
  const Bytes later = Ask(0xAE, Block(0)).payload;
  std::int32_t year = 0;
  std::int32_t second = 0;
  // From 23:59:59 on 31 December 2017, two seconds on gives 00:00:01 in 2018: the year at bytes
  // 4–7, the second at 24–27.
  std::memcpy(&year, &later[4], 4);
  std::memcpy(&second, &later[24], 4);
  EXPECT_EQ(year, 2018);
  EXPECT_EQ(second, 1);
}

TEST_F(Station, CertificatesByName) {
  // Byte 4 of the 0x50 list is the certificate count, and the first name slot starts at byte 6.
  const Bytes list = Ask(0x50).payload;
  ASSERT_EQ(list[4], 2);
  const std::string first = protocol::SlotToName(Bytes(list.begin() + 6, list.begin() + 26));
  // A known name returns its 108-byte file; an unknown one an empty payload.
  EXPECT_EQ(Ask(0x51, Slot(first)).payload.size(), 108u);
  EXPECT_TRUE(Ask(0x51, Slot("NONE.CRT")).payload.empty());
}

TEST_F(Station, ACertificateFileTooLongForOneAnswerIsNotGiven) {
  // The length of a larger answer would not be read; an empty answer says there is none.
  state.certificates = {{"BIG.CRT", Bytes(5000, 1)}, {"EDGE.CRT", Bytes(4095, 2)}};
  const RequestFrame big = Ask(0x51, Slot("BIG.CRT"));
  EXPECT_EQ(big.code, 0x51);
  EXPECT_TRUE(big.payload.empty());
  // 4095 bytes is still answered whole, where 5000 is not.
  EXPECT_EQ(Ask(0x51, Slot("EDGE.CRT")).payload.size(), 4095u);
}

// The same block that ClockRunsFromTheSetTime builds, for any date.
Bytes SetClockBlock(std::int32_t year, std::int32_t month, std::int32_t day, std::int32_t hour,
                    std::int32_t minute, std::int32_t second) {
  Bytes set = Block(0);
  const std::int32_t fields[6] = {year, month, day, hour, minute, second};
  std::memcpy(&set[4], fields, sizeof fields);  // little-endian host, as the station
  return set;
}

TEST_F(Station, SetClockOutsideTheCalendarKeepsTheClock) {
  const struct {
    const char* name;
    Bytes set;
  } cases[] = {
      {"FieldsTheCalendarCannotHold", SetClockBlock(INT32_MIN, INT32_MIN, 1, 0, 0, 0)},
      {"ThirtiethOfFebruary", SetClockBlock(2026, 2, 30, 12, 0, 0)},
      {"TwentyNinthOfFebruaryInACommonYear", SetClockBlock(2025, 2, 29, 12, 0, 0)},
      {"MonthThirteen", SetClockBlock(2026, 13, 1, 12, 0, 0)},
      {"EmptyDate", SetClockBlock(2026, 0, 0, 12, 0, 0)},
      {"HourTwentyFive", SetClockBlock(2026, 1, 1, 25, 0, 0)},
      {"SecondSixty", SetClockBlock(2026, 1, 1, 12, 0, 60)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The clock is read just before each attempt, so the check holds however far the fixture's
    // wall time has run.
    const Bytes before = Ask(0xAE, Block(0)).payload;
    EXPECT_EQ(Ask(0xAF, c.set).payload, before) << "answered with the clock as it was";
    // No bad date is partly applied: the offset stays 0.
    EXPECT_EQ(state.clockOffset, 0);
  }
  // The last day of February in a leap year is a day like any other.
  EXPECT_EQ(Ask(0xAF, SetClockBlock(2024, 2, 29, 12, 0, 0)).payload,
            SetClockBlock(2024, 2, 29, 12, 0, 0));
}

// Every service request, answered from the station's state.
struct ServiceCase {
  const char* name;
  std::uint8_t code;
  Bytes payload;
  // Optional change to the state before the request; null when there is none.
  std::function<void(StationState&)> before;
  Bytes answer;
  // Optional check of the state once the request is answered.
  std::function<void(const StationState&)> after;
  bool saves;  // the records changed: the owner must write them back
};

class ServiceRequest : public Station, public testing::WithParamInterface<ServiceCase> {};

TEST_P(ServiceRequest, IsAnsweredFromTheState) {
  const ServiceCase& c = GetParam();
  int saved = 0;
  // Counts calls, but the test only checks whether onChanged fired at all.
  core.onChanged = [&] { ++saved; };
  if (c.before) c.before(state);
  const RequestFrame answer = Ask(c.code, c.payload);
  EXPECT_EQ(answer.code, c.code);
  EXPECT_EQ(answer.payload, c.answer);
  if (c.after) c.after(state);
  EXPECT_EQ(saved > 0, c.saves);
}

// Wraps a copy of the docking bytes so the record's accessors can read them.
records::DockingInfoRecord DockingOf(const StationState& s) {
  records::DockingInfoRecord r;
  r.bytes = s.docking;
  return r;
}

INSTANTIATE_TEST_SUITE_P(
    Station, ServiceRequest,
    testing::Values(
        ServiceCase{"SerialNumberGoesIntoTheDockingRecord", 0x41,
                    Bytes{'D', 'S', '0', '0', '0', '7'}, nullptr, Bytes{},
                    [](const StationState& s) { EXPECT_EQ(DockingOf(s).SerialNumber(), "DS0007"); },
                    true},
        ServiceCase{"SerialNumberOfTwelveCharacters", 0x41, Bytes(12, 'Z'), nullptr, Bytes{},
                    [](const StationState& s) {
                      // Twelve characters fill the field exactly, and the record length stays 64.
                      EXPECT_EQ(DockingOf(s).SerialNumber(), std::string(12, 'Z'));
                      EXPECT_EQ(DockingOf(s).Length(), 64u) << "nothing past the field";
                    },
                    true},
        ServiceCase{"LongerSerialNumberIsCutToTheField", 0x41, Bytes(14, 'Y'), nullptr, Bytes{},
                    [](const StationState& s) {
                      // Fourteen bytes are cut to twelve, and Version still reads 132.
                      EXPECT_EQ(DockingOf(s).SerialNumber(), std::string(12, 'Y'));
                      EXPECT_EQ(DockingOf(s).Version(), 132u) << "nothing past the field";
                    },
                    true},
        ServiceCase{"ShorterSerialNumberClearsTheRestOfTheField", 0x41, Bytes{'X', 'Y'},
                    [](StationState& s) {
                      // Fills bytes 4 to 15 with 'Q', so any byte the write fails to clear would
                      // show.
                      std::fill(s.docking.begin() + 4, s.docking.begin() + 16, std::uint8_t{'Q'});
                    },
                    Bytes{},
                    [](const StationState& s) {
                      EXPECT_EQ(DockingOf(s).SerialNumber(), "XY");
                      // Everything after "XY", bytes 6 to 15, must be zero.
                      EXPECT_TRUE(std::all_of(s.docking.begin() + 6, s.docking.begin() + 16,
                                              [](std::uint8_t b) { return b == 0; }));
                    },
                    true},
        ServiceCase{"SelfTest", 0xFF, Bytes{}, nullptr, Bytes{}, nullptr, false},
        ServiceCase{"FirmwareEraseForgetsOnlyTheStationsImage", 0xAD, Bytes{},
                    [](StationState& s) {
                      // 0xAD must drop the Docking entry and keep the MultiGas one; the records
                      // themselves are untouched, so nothing is saved.
                      s.firmware[RecordType::Docking] = {"DK_FW.bin", "1.0", true};
                      s.firmware[RecordType::MultiGas] = {"RVX_FW.bin", "2.1", true};
                    },
                    Bytes{},
                    [](const StationState& s) {
                      EXPECT_EQ(s.firmware.count(RecordType::Docking), 0u);
                      EXPECT_EQ(s.firmware.count(RecordType::MultiGas), 1u);
                    },
                    false},
        ServiceCase{"EthernetLinkUp", 0x42, Bytes{}, nullptr, Bytes{0}, nullptr, false},
        ServiceCase{"EthernetLinkDown", 0x42, Bytes{},
                    [](StationState& s) { s.ethernetUp = false; }, Bytes{1}, nullptr, false},
        ServiceCase{"IpAddressFirstOctetFirst", 0x43, Bytes{},
                    [](StationState& s) {
                      // 0x43 answers the four octets in stored order.
                      s.ipAddress = {10, 1, 2, 254};
                    },
                    Bytes{10, 1, 2, 254}, nullptr, false},
        ServiceCase{"FactoryDefaultRestoresTheSampleRecords", 0xAC, Bytes{},
                    [](StationState& s) {
                      // Flips one byte of each record and changes the clock offset and the logs,
                      // so the checks show that 0xAC restores the records alone.
                      s.docking[20] ^= 0xFF;
                      s.singleGas[40] ^= 0xFF;
                      s.multiGas[60] ^= 0xFF;
                      s.clockOffset = 3600;
                      s.logs.resize(1);
                    },
                    Bytes{},
                    [](const StationState& s) {
                      // A fresh type-2 sample holds the records the reset must bring back.
                      const StationState sample = SampleStationState(2);
                      EXPECT_EQ(s.docking, sample.docking);
                      EXPECT_EQ(s.singleGas, sample.singleGas);
                      EXPECT_EQ(s.multiGas, sample.multiGas);
                      EXPECT_EQ(s.clockOffset, 3600) << "the clock runs on";
                      EXPECT_EQ(s.logs.size(), 1u) << "the logs stay";
                    },
                    true}),
    [](const testing::TestParamInfo<ServiceCase>& row) { return std::string(row.param.name); });

TEST_F(Station, AfterAFactoryDefaultTheStationHearsNothingForAWhile) {
  Ask(0x30, Block(0));  // a write announced before the reset is forgotten
  t += 1s;
  const Clock::time_point reset = t;
  // The factory default is answered at `reset`; until kRestartTime after it, requests get no
  // answer.
  ASSERT_FALSE(core.OnRequest({0xAC, {}}, reset).frame.empty());
  // Still restarting at 299 ms.
  EXPECT_TRUE(core.Restarting(reset + 299ms));
  EXPECT_TRUE(core.OnRequest({0x40, {}}, reset + 50ms).frame.empty());
  const Bytes set = SetClockBlock(2030, 1, 1, 0, 0, 0);
  EXPECT_TRUE(core.OnRequest({0xAF, set}, reset + 100ms).frame.empty());
  EXPECT_EQ(state.clockOffset, 0) << "a request dropped has no effect";
  // Exactly kRestartTime after the reset the station answers again.
  EXPECT_FALSE(core.Restarting(reset + StationCore::kRestartTime));
  EXPECT_FALSE(core.OnRequest({0x40, {}}, reset + StationCore::kRestartTime).frame.empty());
  t = reset + 1s;
  // The write is refused with 0x32, since the 0x30 announced before the reset no longer counts.
  EXPECT_EQ(Ask(0x31, Bytes(state.docking.begin(), state.docking.end())).code, 0x32);
}

}  // namespace
}  // namespace ql::station
