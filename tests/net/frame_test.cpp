/*
 * Sends length-prefixed text messages across a connection and checks what arrives, what is
 * refused, and how much is read before a refusal. The Frames tests run once over a plain socket
 * pair and once over TLS, reached through the same Link. A test writes with write_frame,
 * write_pieced or raw bytes on one side and reads on the other; large payloads are written from a
 * second thread, because both ends must move at once. A refusal can leave bytes unread, so tests
 * that go on afterwards either take a new link or rely on the bad message having been consumed.
 * The remaining tests use a recording stream or a failing socket.
 */
#include "net/frame.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include "allocation_watch.h"
#include "net_support.h"

namespace vk::net {
namespace {

using testing::Fd;

// Hands out at most one byte per read.
class OneByteAtATime : public ByteStream {
 public:
  explicit OneByteAtATime(ByteStream& inner) : inner_(inner) {}
  // The caller's size is ignored and a single byte is asked for, so a reader has to loop to fill
  // even the 4 byte header.
  size_t read_some(char* b, size_t) override {
    ++reads;
    return inner_.read_some(b, 1);
  }
  size_t write_some(const char* d, size_t n) override { return inner_.write_some(d, n); }
  void flush() override { inner_.flush(); }
  // Counts calls, not bytes, so a test can tell how often the frame reader came back for more.
  int reads = 0;

 private:
  ByteStream& inner_;
};

// One connection under test: the writer's side, the reader's side and how
// to end the writer's half.
struct Link {
  std::function<ByteStream&()> writer;
  std::function<ByteStream&()> reader;
  std::function<void()> close_writer;
  // Lets a test ask whether bytes are waiting in the socket without reading them through the
  // stream.
  int reader_fd = -1;
  // Holds the descriptors and streams behind the functions above. The streams are built from bare
  // descriptor numbers, so the owners must live as long as the link; copies of a link share them.
  std::shared_ptr<void> keep;
};

Link socket_link() {
  auto fds = std::make_shared<std::pair<Fd, Fd>>(testing::socket_pair());
  auto w = std::make_shared<FdStream>(fds->first.get());
  auto r = std::make_shared<FdStream>(fds->second.get());
  Link l;
  l.writer = [w]() -> ByteStream& { return *w; };
  l.reader = [r]() -> ByteStream& { return *r; };
  // Ends only the sending direction: the reader gets what was already sent and then the end of the
  // stream, while both descriptors stay open.
  l.close_writer = [fds] { ::shutdown(fds->first.get(), SHUT_WR); };
  l.reader_fd = fds->second.get();
  l.keep = std::make_shared<std::tuple<decltype(fds), decltype(w), decltype(r)>>(fds, w, r);
  return l;
}

Link tls_link() {
  // The joining computer writes, the host reads: nothing but the writer's
  // records reach the reader's socket once the handshake is done.
  auto p = std::make_shared<testing::TlsPair>(
      testing::tls_pair(testing::pinned_to(testing::identity_a())));
  Link l;
  l.writer = [p]() -> ByteStream& { return *p->client; };
  l.reader = [p]() -> ByteStream& { return *p->server; };
  // Shuts the socket beneath TLS, so the reader meets a bare end of the connection with no TLS
  // closing message before it.
  l.close_writer = [p] { ::shutdown(p->client_fd.get(), SHUT_WR); };
  l.reader_fd = p->server_fd.get();
  l.keep = p;
  return l;
}

class Frames : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    // The parameter is a char pointer, so it is made a string to compare the text rather than the
    // address. Any value other than "socket" selects TLS.
    link_ = std::string(GetParam()) == "socket" ? socket_link() : tls_link();
  }
  // Raw bytes through the writer, not framed.
  void send_raw(std::string_view bytes) {
    // write_some may take fewer bytes than offered, so the loop drops what was taken and offers
    // the rest.
    auto& w = link_.writer();
    while (!bytes.empty()) bytes.remove_prefix(w.write_some(bytes.data(), bytes.size()));
    w.flush();
  }
  Link link_;
};

INSTANTIATE_TEST_SUITE_P(Over, Frames, ::testing::Values("socket", "tls"));

TEST_P(Frames, ThePayloadAtTheLimitTravelsWholeAndOneByteMoreIsRefusedBeforeAnythingIsWritten) {
  std::string big(kMaxFrame, 'x');
  // Letters that change every 4099 bytes make a block that arrives lost, repeated or out of place
  // show up in the comparison.
  for (size_t i = 0; i < big.size(); i += 4099) big[i] = static_cast<char>('a' + i % 26);
  // 8 MiB is more than the socket can be counted on to buffer, so writing on this thread could
  // block before the read starts.
  auto writer = std::thread([&] { write_frame(link_.writer(), big); });
  EXPECT_EQ(read_frame(link_.reader()), big);
  writer.join();

  std::string over(kMaxFrame + 1, 'y');
  try {
    write_frame(link_.writer(), over);
    FAIL() << "no error";
  } catch (const FrameError& e) {
    EXPECT_EQ(e.kind(), FrameError::Kind::TooLarge);
    EXPECT_STREQ(e.what(), "a message of 8388609 bytes exceeds the 8388608 byte limit");
  }
  EXPECT_FALSE(testing::readable(link_.reader_fd));
}

TEST_P(Frames, AHugeAnnouncedLengthFailsAtOnceAndAnAnnouncementAloneReservesNothing) {
  // All 32 bits are set, including the one that marks a piece. The refusal is still TooLarge with
  // the full value, whereas a marked length within the limit gives BadPiece in a later test.
  send_raw(std::string("\xFF\xFF\xFF\xFF", 4) + "tail");
  try {
    read_frame(link_.reader());
    FAIL() << "no error";
  } catch (const FrameError& e) {
    EXPECT_EQ(e.kind(), FrameError::Kind::TooLarge);
    EXPECT_EQ(e.length(), 4294967295u);
    EXPECT_STREQ(e.what(), "a message of 4294967295 bytes exceeds the 8388608 byte limit");
  }

  // 8 MiB announced, ten bytes sent, then the end.
  Link fresh = std::string(GetParam()) == "socket" ? socket_link() : tls_link();
  // The old link still holds the unread "tail", which would be taken for the next header.
  link_ = fresh;
  // 0x00800000 is 8388608, exactly the limit, so the header is accepted and the failure has to
  // come from the missing payload.
  send_raw(std::string("\x00\x80\x00\x00", 4) + "0123456789");
  link_.close_writer();
  testing::watch_allocations(true);
  // Starts as a kind other than the expected one, so a read that throws nothing fails the check
  // too.
  FrameError::Kind kind = FrameError::Kind::Io;
  try {
    read_frame(link_.reader());
  } catch (const FrameError& e) {
    kind = e.kind();
  }
  testing::watch_allocations(false);
  EXPECT_EQ(kind, FrameError::Kind::Truncated);
  // The largest single allocation stays far below the announced 8 MiB, so the buffer has to grow
  // with the bytes that really arrive.
  EXPECT_LT(testing::largest_allocation(), size_t{256 * 1024});
}

TEST_P(Frames, MessagesAroundTheJoinedWriteSizeArriveWholeAndInOrder) {
  // The header goes with the first 64 KiB; the rest follows on its own.
  const size_t sizes[] = {65531, 65532, 65533, 65536, 65537, 131072, 200003};
  // With the 4 byte header, 65531, 65532 and 65533 make 65535, 65536 and 65537 bytes: one under,
  // exactly at and one over 64 KiB.
  std::vector<std::string> sent;
  for (size_t n : sizes) {
    std::string text(n, 'm');
    for (size_t i = 0; i < n; i += 997) text[i] = static_cast<char>('a' + (i / 997) % 26);
    // A distinct last byte exposes a tail that was cut or shifted.
    text.back() = 'Z';
    sent.push_back(std::move(text));
  }
  auto writer = std::thread([&] {
    for (const auto& text : sent) write_frame(link_.writer(), text);
  });
  for (const auto& text : sent) EXPECT_EQ(read_frame(link_.reader()), text);
  writer.join();
}

TEST_P(Frames, ALongMessageCrossesInPiecesWithACharacterSplitBetweenThem) {
  // Two full pieces and a short one; an "é" straddles the first boundary.
  std::string long_text(2 * kMaxFrame + 3, 'p');
  for (size_t i = 0; i < long_text.size(); i += 7919)
    long_text[i] = static_cast<char>('a' + i % 26);
  // Set after the loop so no letter overwrites them. Index kMaxFrame - 1 is the last byte of the
  // first piece and kMaxFrame the first of the second, so neither piece is valid text alone and
  // only the joined text can be checked.
  long_text[kMaxFrame - 1] = '\xC3';
  long_text[kMaxFrame] = '\xA9';
  auto writer = std::thread([&] {
    write_pieced(link_.writer(), long_text);
    write_pieced(link_.writer(), "short");
  });
  EXPECT_EQ(read_pieced(link_.reader()), long_text);
  // A message that fits goes as the single frame every reader knows.
  EXPECT_EQ(read_frame(link_.reader()), "short");
  writer.join();

  // A character left incomplete at the end of the last piece is refused.
  send_raw(std::string("\x80\0\0\x02", 4) + "a\xC3" + std::string("\0\0\0\x01", 4) + "b");
  try {
    read_pieced(link_.reader());
    ADD_FAILURE() << "no error";
  } catch (const FrameError& e) {
    EXPECT_EQ(e.kind(), FrameError::Kind::NotText);
  }
}

TEST_P(Frames, APieceOverTheFrameLimitOrEmptyIsRefusedAndAReaderOfSingleFramesRefusesAnyPiece) {
  using K = FrameError::Kind;
  struct Case {
    const char* name;
    std::string sent;
    bool pieced;
    K kind;
    const char* text;
  };
  // The length is given because the literal holds zero bytes, which would otherwise end the string
  // early. It is a header with the "more follows" bit and a length of 0.
  const std::string more_empty("\x80\0\0\0", 4);
  // The top bit is taken off before the length is judged: 0x80800001 becomes 0x800001, or 8388609,
  // and 0x8000001e becomes 30.
  const Case cases[] = {
      {"a piece one byte over the limit", std::string("\x80\x80\0\x01", 4) + "hello", true,
       K::TooLarge, "a message of 8388609 bytes exceeds the 8388608 byte limit"},
      {"a last piece over the limit", std::string("\0\x80\0\x01", 4) + "hello", true, K::TooLarge,
       "a message of 8388609 bytes exceeds the 8388608 byte limit"},
      {"a piece read as a single frame", std::string("\x80\0\0\x1e", 4) + "hello", false,
       K::BadPiece,
       "a piece of 30 bytes of a longer message came where a whole message was expected"},
      {"an empty piece with more to follow", more_empty + more_empty + more_empty, true,
       K::BadPiece, "a longer message held an empty piece"},
      {"an empty last piece", std::string("\x80\0\0\x01", 4) + "a" + std::string(4, '\0'), true,
       K::BadPiece, "a longer message held an empty piece"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A refused header leaves its payload unread, so each case starts on a new connection.
    link_ = std::string(GetParam()) == "socket" ? socket_link() : tls_link();
    send_raw(c.sent);
    try {
      c.pieced ? read_pieced(link_.reader()) : read_frame(link_.reader());
      ADD_FAILURE() << "no error";
    } catch (const FrameError& e) {
      EXPECT_EQ(e.kind(), c.kind);
      EXPECT_STREQ(e.what(), c.text);
    }
  }
  // A message that is one empty frame is still the empty text.
  send_raw(std::string(4, '\0'));
  // This still runs on the last case's link. That case was read to its end, 4 + 1 + 4 bytes, so
  // the empty frame comes next; a case added after it must leave nothing unread either.
  EXPECT_EQ(read_pieced(link_.reader()), "");
}

TEST_P(Frames, PiecesPastTheReadersLimitAreRefusedAtTheHeaderThatPassesIt) {
  // Two pieces of 6 bytes against a limit of 10: the second header passes
  // it, and none of its bytes are read.
  send_raw(std::string("\x80\0\0\x06", 4) + "abcdef" + std::string("\0\0\0\x06", 4) + "ghijkl");
  try {
    // The limit is on the running total, not on each piece: 6 is within 10, 6 + 6 = 12 is not, and
    // that sum is what the error names.
    read_pieced(link_.reader(), 10);
    ADD_FAILURE() << "no error";
  } catch (const FrameError& e) {
    EXPECT_EQ(e.kind(), FrameError::Kind::TooLarge);
    EXPECT_STREQ(e.what(), "a message of 12 bytes exceeds the 10 byte limit");
  }
  // (Over TLS the library may have read ahead.)
  if (std::string(GetParam()) == "socket")
    EXPECT_TRUE(testing::readable(link_.reader_fd)) << "the passing piece's bytes were left unread";
}

TEST_P(Frames, TextIsCheckedWholeAfterWideCharactersToo) {
  const std::string ascii(20, 'a');
  struct Case {
    std::string text;
    bool valid;
  };
  // In the first invalid case the bad byte sits at index 22, after a two byte character and 20
  // plain letters, so a check that stops early would let it pass.
  const Case cases[] = {
      {"\xC3\xA9" + ascii + "\xC3\xA9" + ascii, true},
      {"\xF0\x9F\x98\x80" + ascii + "\xE2\x82\xAC", true},
      {"\xC3\xA9" + ascii + "\xFF", false},
      {"\xC3\xA9" + ascii + "\xC3", false},
      {"\xC3\xA9" + ascii + "\xED\xA0\x80" + ascii, false},  // a surrogate
      {ascii + "\xC3\xA9" + ascii + "\xC0\xAF", false},      // an overlong form
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Writing does not check the text; the reader refuses it. All cases share one link, which
    // works because a refused text has been consumed whole.
    write_frame(link_.writer(), c.text);
    if (c.valid) {
      EXPECT_EQ(read_frame(link_.reader()), c.text);
      continue;
    }
    try {
      read_frame(link_.reader());
      ADD_FAILURE() << "no error";
    } catch (const FrameError& e) {
      EXPECT_EQ(e.kind(), FrameError::Kind::NotText);
    }
  }
}

TEST_P(Frames, AnEmptyPayloadIsTheEmptyText) {
  send_raw(std::string("\0\0\0\0", 4));
  EXPECT_EQ(read_frame(link_.reader()), "");
}

struct Cut {
  const char* name;
  std::string sent;
};

// An end before the first byte counts as truncation as well; there is no separate result for a
// peer that closes between messages.
TEST_P(Frames, APeerThatClosesAnywhereInAFrameTruncatesIt) {
  const Cut cuts[] = {
      {"before anything", ""},
      {"after two header bytes", std::string("\0\0", 2)},
      {"after the header", std::string("\0\0\0\x05", 4)},
      {"mid-payload", std::string("\0\0\0\x05", 4) + "ab"},
  };
  for (const auto& cut : cuts) {
    SCOPED_TRACE(cut.name);
    link_ = std::string(GetParam()) == "socket" ? socket_link() : tls_link();
    if (!cut.sent.empty()) send_raw(cut.sent);
    link_.close_writer();
    try {
      read_frame(link_.reader());
      ADD_FAILURE() << "no error";
    } catch (const FrameError& e) {
      EXPECT_EQ(e.kind(), FrameError::Kind::Truncated);
      EXPECT_STREQ(e.what(), "the connection ended mid-message");
    }
  }
}

TEST_P(Frames, InvalidTextIsRefusedOnlyAfterTheWholePayloadWasRead) {
  // The literal is split after \xFF because b is a hex digit and would be read as part of the
  // escape.
  send_raw(std::string("\0\0\0\x03", 4) +
           "a\xFF"
           "b" +
           std::string("\0\0\0\x02", 4) + "ok");
  try {
    read_frame(link_.reader());
    FAIL() << "no error";
  } catch (const FrameError& e) {
    EXPECT_EQ(e.kind(), FrameError::Kind::NotText);
    EXPECT_STREQ(e.what(), "the message was not valid text");
  }
  // The bad payload was consumed to its end: what follows is the next frame.
  EXPECT_EQ(read_frame(link_.reader()), "ok");
}

TEST_P(Frames, BytesArrivingOneAtATimeAreAssembled) {
  write_frame(link_.writer(), "h\xC3\xA9llo");
  OneByteAtATime slow(link_.reader());
  EXPECT_EQ(read_frame(slow), "h\xC3\xA9llo");
  // Four reads for the header and six for the payload, in which the é takes two bytes. The
  // writer's side stays open, so a read beyond these would block.
  EXPECT_EQ(slow.reads, 4 + 6);
}

// Does nothing, but has to be installed: the default action of SIGUSR1 ends the process.
void on_signal(int) {}

TEST_P(Frames, AReadInterruptedBySignalsIsRepeated) {
  struct sigaction sa {};
  sa.sa_handler = on_signal;  // no SA_RESTART: the blocked read returns EINTR
  struct sigaction old {};
  sigaction(SIGUSR1, &sa, &old);

  std::atomic<bool> started{false};
  std::string got;
  std::thread reader([&] {
    started = true;
    got = read_frame(link_.reader());
  });
  while (!started) std::this_thread::yield();
  // Nothing has been written yet, so the reader is waiting while the signals arrive. The pauses
  // give it time to block again, and pthread_kill aims at that thread alone.
  for (int i = 0; i < 5; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    pthread_kill(reader.native_handle(), SIGUSR1);
  }
  write_frame(link_.writer(), "after the signals");
  reader.join();
  // Restored only after the join, so no signal can meet the default action while the reader runs.
  sigaction(SIGUSR1, &old, nullptr);
  EXPECT_EQ(got, "after the signals");
}

// Keeps what is written, and how many writes it took.
class Recorded : public ByteStream {
 public:
  size_t read_some(char*, size_t) override { return 0; }
  size_t write_some(const char* d, size_t n) override {
    bytes.append(d, n);
    ++writes;
    // Takes everything offered, so the count of writes reflects how the caller divided its data
    // and not short writes.
    return n;
  }
  void flush() override {}
  std::string bytes;
  int writes = 0;
};

TEST(FramePieces, APayloadInSeveralPlacesIsWrittenAsTheSameBytesAsJoined) {
  // Makes pieces of 8388608, 8388608 and 70000 bytes. The parts below are views into this string,
  // which therefore must not change or go away before they are written.
  std::string long_text(2 * kMaxFrame + 70'000, 'a');
  for (size_t i = 0; i < long_text.size(); i += 997) long_text[i] = static_cast<char>('b' + i % 20);
  const std::string_view whole(long_text);
  struct Case {
    const char* what;
    std::vector<std::string_view> parts;
  };
  const std::vector<Case> cases{
      {"nothing", {"", "", ""}},
      {"a short text in three", {"{\"head\":", "[1,2]", "}}"}},
      {"parts ending within the first 64 KiB",
       {whole.substr(0, 10), whole.substr(10, 40'000), whole.substr(40'010, 200'000)}},
      {"a part ending where a piece does",
       {whole.substr(0, kMaxFrame), whole.substr(kMaxFrame, 100), whole.substr(kMaxFrame + 100)}},
      {"a long middle part across pieces",
       {whole.substr(0, 50), whole.substr(50, whole.size() - 52), whole.substr(whole.size() - 2)}},
      {"empty parts between", {"", whole.substr(0, 70'000), "", whole.substr(70'000), ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string joined;
    for (const std::string_view p : c.parts) joined.append(p);
    Recorded from_parts, from_joined;
    write_pieced(from_parts, c.parts);
    write_pieced(from_joined, joined);
    // Compared as a plain truth value, so a mismatch does not print megabytes of text.
    EXPECT_TRUE(from_parts.bytes == from_joined.bytes);
    // Passing parts may cost at most one extra write per part over the joined form.
    EXPECT_LE(from_parts.writes, from_joined.writes + static_cast<int>(c.parts.size()));
    // The wire's own form, made by hand: pieces of at most a frame, each
    // behind its length with the "more follows" bit on all but the last.
    std::string wire;
    std::string_view rest(joined);
    do {
      const size_t n = std::min<size_t>(rest.size(), kMaxFrame);
      // For the full text the headers are 0x80800000 twice and then 0x00011170, which is 70000
      // without the bit. The loop runs once even for an empty payload, giving a single zero
      // header.
      const uint32_t h = static_cast<uint32_t>(n) | (rest.size() > n ? kMorePieces : 0);
      for (int i = 0; i < 4; ++i) wire.push_back(static_cast<char>(h >> (24 - 8 * i)));
      wire.append(rest.substr(0, n));
      rest.remove_prefix(n);
    } while (!rest.empty());
    EXPECT_TRUE(from_parts.bytes == wire);
  }
  // Rounding the division down and adding one always takes the total past kMaxPieced. The views
  // repeat the same text, so the excess costs no memory.
  const std::vector<std::string_view> over(kMaxPieced / whole.size() + 1, whole);
  Recorded untouched;
  EXPECT_THROW(write_pieced(untouched, over), FrameError);
  EXPECT_TRUE(untouched.bytes.empty()) << "refused before anything is written";
}

TEST(FrameErrors, AFailingStreamIsAnIoErrorThatKeepsTheTimeOutApart) {
  auto [a, b] = testing::socket_pair();
  // 20 ms. The other end stays open and silent, so the read can only end by this time-out and not
  // by an end of stream.
  timeval short_wait{0, 20'000};
  ::setsockopt(b.get(), SOL_SOCKET, SO_RCVTIMEO, &short_wait, sizeof short_wait);
  FdStream reader(b.get());
  try {
    read_frame(reader);
    FAIL() << "no error";
  } catch (const FrameError& e) {
    EXPECT_EQ(e.kind(), FrameError::Kind::Io);
    EXPECT_TRUE(e.timed_out());
    EXPECT_EQ(std::string(e.what()), "connection error: " + e.io_text());
  }

  // Closes the peer, so the write fails outright instead of timing out. The reader above still
  // holds this descriptor's number and must not be used from here on.
  b.reset();
  FdStream writer(a.get());
  try {
    write_frame(writer, "to nobody");
    FAIL() << "no error";
  } catch (const FrameError& e) {
    EXPECT_EQ(e.kind(), FrameError::Kind::Io);
    EXPECT_FALSE(e.timed_out());
  }
}

}  // namespace
}  // namespace vk::net
