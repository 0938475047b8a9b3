// The pipeline in this process, for ThreadSanitizer and for what the end-to-end runs cannot
// see: results in file order whatever finishes first, the memory budget, and a stop.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <png.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/conversion.h"
#include "app/pipeline.h"
#include "imageio/imageio.h"
#include "tests/support/own_process.h"
#include "tests/support/peak_resident.h"
#include "win32/compat.h"

namespace fs = std::filesystem;

// No thread to be had: while a NoThreadToBeHad lives, every thread this program starts
// fails as it does when the system has no room for one (EAGAIN). The pipeline's workers are
// sync's threads, out of reach of compat's CompatFailThreadCreation, so the tests stand in
// front of pthread_create itself: this program's definition comes first, and the next one
// found (a sanitizer's, or the C library's) starts the thread otherwise.
namespace {
std::atomic<bool> ThreadsFail{false};
struct NoThreadToBeHad {
  NoThreadToBeHad() { ThreadsFail = true; }
  ~NoThreadToBeHad() { ThreadsFail = false; }
  NoThreadToBeHad(const NoThreadToBeHad&) = delete;
  NoThreadToBeHad& operator=(const NoThreadToBeHad&) = delete;
};
}  // namespace

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes,
                              void* (*start)(void*), void* argument) noexcept {
  using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
  static const Create next = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "pthread_create"));
  if (ThreadsFail.load() || !next) return EAGAIN;
  return next(thread, attributes, start, argument);
}

namespace {

class Pipeline : public ::testing::Test {
 protected:
  fs::path folder;
  void SetUp() override {
    char name[] = "/tmp/plenwick-pipeline-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    folder = name;
    AcquireGdiplus();
  }
  void TearDown() override {
    ReleaseGdiplus();
    fs::remove_all(folder);
  }

  // A noise picture of w x h (smooth: a gradient that compresses well); returns its wide
  // path.
  std::wstring Picture(const std::string& name, int32_t w, int32_t h, uint32_t seed,
                       bool smooth = false) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> rgb(size_t(w) * h * 3);
    for (size_t i = 0; i < rgb.size(); ++i)
      rgb[i] = smooth ? uint8_t((i / 3 % size_t(w)) * 255 / size_t(w) + i / 3 / size_t(w) % 7)
                      : uint8_t(rng());
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = uint32_t(w);
    image.height = uint32_t(h);
    image.format = PNG_FORMAT_RGB;
    const fs::path path = folder / name;
    EXPECT_TRUE(png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr));
    return path.wstring();
  }
};

// A pipeline asked for threads workers (budget 1 GB), made where no thread is to be had.
TilePipeline PipelineWithoutThreads(std::vector<std::wstring> paths, int32_t threads) {
  const NoThreadToBeHad noThread;
  return TilePipeline(std::move(paths), TileFits, threads, size_t(1) << 30);
}

// A result of the pipeline is what its file gives when its tile is made alone.
void ExpectTheTileMadeAlone(const TileResult& got, const std::wstring& path) {
  const TileResult alone = MakeTile(path, TileFits, 1);
  EXPECT_EQ(got.status, alone.status);
  EXPECT_EQ(PictureFailureText(got.failure), PictureFailureText(alone.failure));
  EXPECT_TRUE(got.bytes == alone.bytes);
}

// Big pictures first, small ones after: later files finish first, yet every result comes
// back at its own index, each the tile its own file makes alone.
TEST_F(Pipeline, ResultsComeInFileOrder) {
  std::vector<std::wstring> paths;
  for (int i = 0; i < 12; ++i) {
    const int32_t side = i < 3 ? 400 : 8 + i;
    paths.push_back(Picture("p" + std::to_string(i) + ".png", side, side, uint32_t(i)));
  }
  paths.insert(paths.begin() + 6, (folder / "missing.png").wstring());
  TilePipeline pipeline(paths, TileFits, 4, size_t(1) << 30);
  for (size_t i = 0; i < paths.size(); ++i) {
    SCOPED_TRACE(i);
    const TileResult got = pipeline.Take(i);
    ExpectTheTileMadeAlone(got, paths[i]);
    if (i == 6)
      EXPECT_EQ(got.status, TileStatus::SystemError);
    else
      EXPECT_FALSE(got.bytes.empty());
  }
}

// What is reserved at once stays within the budget, except for the one picture the
// committer waits for, which goes ahead alone however large it is.
TEST_F(Pipeline, MemoryStaysWithinTheBudget) {
  std::vector<std::wstring> paths;
  for (int i = 0; i < 16; ++i)
    paths.push_back(Picture("m" + std::to_string(i) + ".png", 64, 64, uint32_t(i)));
  // A job reserves its file (64 x 64 noise files are below 16 KB), its source, 1.25 x the
  // stream of rows that do not compress and a megabyte for its one stripe.
  const size_t perPicture =
      16384 + 4 * 64 * 64 + (12 * 64 * 64 + 4 * 64 + 49 + 4096) * 5 / 4 + (size_t(1) << 20);
  {
    TilePipeline pipeline(paths, TileFits, 8, 3 * perPicture);
    for (size_t i = 0; i < paths.size(); ++i) EXPECT_EQ(pipeline.Take(i).status, TileStatus::Ok);
    EXPECT_GT(pipeline.PeakReserved(), perPicture / 2);
    EXPECT_LE(pipeline.PeakReserved(), 4 * perPicture)
        << "the budget, and the one job exempt from it";
  }
  TilePipeline tiny(paths, TileFits, 8, 16);  // smaller than any picture: one at a time
  for (size_t i = 0; i < paths.size(); ++i) EXPECT_EQ(tiny.Take(i).status, TileStatus::Ok);
  EXPECT_LE(tiny.PeakReserved(), perPicture + 16 * 64 * 64 * 4);
}

// Workers that are done before the next one starts (a single missing file) still count:
// the result is the file's own, never a pipeline that thinks it has no thread.
TEST_F(Pipeline, AWorkerDoneAtOnceIsStillCounted) {
  const std::vector<std::wstring> paths = {(folder / "missing.png").wstring()};
  for (int run = 0; run < 200; ++run) {
    TilePipeline pipeline(paths, TileFits, 8, size_t(1) << 30);
    const TileResult result = pipeline.Take(0);
    ASSERT_EQ(result.status, TileStatus::SystemError);
    ASSERT_EQ(PictureFailureText(result.failure), L"The system cannot find the file specified.")
        << "run " << run;
  }
}

// A stop ends the workers without waiting for the files nobody takes.
TEST_F(Pipeline, StopLeavesTheRestUndone) {
  std::vector<std::wstring> paths;
  for (int i = 0; i < 40; ++i)
    paths.push_back(Picture("s" + std::to_string(i) + ".png", 32, 32, uint32_t(i)));
  TilePipeline pipeline(paths, TileFits, 3, size_t(1) << 30);
  EXPECT_EQ(pipeline.Take(0).status, TileStatus::Ok);
  pipeline.Stop();
}  // the destructor joins the workers

// After a stop, Take never waits: a file no worker started (nor will) and one waiting for
// memory come back at once, marked as not made; a finished one keeps its tile.
TEST_F(Pipeline, TakeAfterStopReturnsAtOnce) {
  std::vector<std::wstring> paths;
  for (int i = 0; i < 24; ++i)
    paths.push_back(Picture("t" + std::to_string(i) + ".png", 96, 96, uint32_t(i)));
  struct Case {
    const char* what;
    int32_t threads;
    size_t budget;
    size_t index;
  } cases[] = {{"never started (past the window)", 2, size_t(1) << 30, 23},
               {"waiting for memory", 4, 16, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TilePipeline pipeline(paths, TileFits, c.threads, c.budget);
    const TileResult first = pipeline.Take(0);
    EXPECT_EQ(first.status, TileStatus::Ok);
    EXPECT_NE(first.status, TileStatus::Stopped);
    pipeline.Stop();
    std::atomic<int> state{0};  // 1 once Take came back
    TileResult late;
    std::thread taker([&] {
      late = pipeline.Take(c.index);
      state = 1;
    });
    for (int i = 0; i < 3000 && state.load() == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (state.load() == 0) {
      // A Take that never returns would hang the test program in the destructor too.
      std::fprintf(stderr, "Take after Stop did not return (%s)\n", c.what);
      std::_Exit(1);
    }
    taker.join();
    EXPECT_EQ(late.status, TileStatus::Stopped);
    EXPECT_TRUE(late.bytes.empty());
  }
}

// With no thread to be had, the committer makes every tile itself: the same results, never a
// picture failed for want of a worker.
TEST_F(Pipeline, WithoutWorkersTakeMakesTheTilesItself) {
  const std::vector<std::wstring> paths = {
      Picture("a.png", 40, 30, 1), (folder / "missing.png").wstring(), Picture("b.png", 17, 9, 2)};
  TilePipeline pipeline = PipelineWithoutThreads(paths, 4);
  for (size_t i = 0; i < paths.size(); ++i) {
    SCOPED_TRACE(i);
    const TileResult got = pipeline.Take(i);
    ExpectTheTileMadeAlone(got, paths[i]);
    EXPECT_EQ(got.status, i == 1 ? TileStatus::SystemError : TileStatus::Ok);
  }
  // A worker reserves its file before it reads it; the committer making a tile reserves
  // nothing.
  EXPECT_EQ(pipeline.PeakReserved(), 0u) << "a worker made a tile";
}

// A tile that cannot be made for want of memory says so, whether the tile or the decoded
// picture found no room: the result is marked, never an empty tile to be counted as a
// failed write nor a picture blamed as unreadable. A worker's result so marked is made once
// more by the committer alone, as here, where no worker could be started.
TEST_F(Pipeline, ATileWithoutMemoryIsMarkedNotEmpty) {
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "an address-space limit leaves a sanitizer no room of its own (its allocator "
                  "ends the program instead of failing the block)";
#else
  struct Case {
    const char* what;
    size_t room;  // addresses left beside what the process has mapped
  } cases[] = {
      // Room for the file (12 MB) and the decoded picture (16 MB) while it is read, not
      // for the tile's stream beside the picture.
      {"the tile", size_t(50) << 20},
      // Room for the file alone.
      {"the picture", size_t(14) << 20},
  };
  // Each in a process of its own: what earlier tests freed stays mapped in this one and
  // would give the tile room the limit does not count.
  const std::string alone = testsupport::AloneValue();
  if (alone.empty()) {
    for (size_t i = 0; i < std::size(cases); ++i)
      EXPECT_TRUE(testsupport::PassesAlone(std::to_string(i), true))
          << cases[i].what << ": the test failed in a process of its own";
    return;
  }
  const Case& c = cases[std::stoul(alone)];
  const std::vector<std::wstring> paths = {Picture("big.png", 2000, 2000, 7)};
  // The tile is made by Take, on this thread, and nothing beside it maps or frees memory
  // while the limit holds: a worker would read, decode and free the picture in its own
  // time, before the measure below or after it.
  TilePipeline pipeline = PipelineWithoutThreads(paths, 4);
  MEMORYSTATUSEX status = {};
  status.dwLength = sizeof status;
  ASSERT_TRUE(GlobalMemoryStatusEx(&status));
  struct rlimit before, tight;
  ASSERT_EQ(getrlimit(RLIMIT_AS, &before), 0);
  tight = before;
  tight.rlim_cur = rlim_t(status.ullTotalVirtual - status.ullAvailVirtual + c.room);
  ASSERT_EQ(setrlimit(RLIMIT_AS, &tight), 0);
  const TileResult result = pipeline.Take(0);
  ASSERT_EQ(setrlimit(RLIMIT_AS, &before), 0);
  EXPECT_EQ(result.status, TileStatus::NoMemory)
      << c.what << ": " << PictureFailureText(result.failure);
  EXPECT_TRUE(result.bytes.empty());
  EXPECT_EQ(pipeline.PeakReserved(), 0u) << "a worker took the file beside the measure";
#endif
}

// What a job reserves covers what it really holds at its peak, and not by much more: a
// real job on a picture that does not compress and on one that does, each alone in a
// fresh process (where no block freed earlier hides what it takes), its peak resident
// growth against the pipeline's peak reservation.
TEST_F(Pipeline, AJobReservesWhatItHolds) {
  const std::string alone = testsupport::AloneValue();
  if (alone.empty()) {
    for (const char* kind : {"noise", "smooth"})
      EXPECT_TRUE(testsupport::PassesAlone(kind)) << kind << ": the test failed alone";
    return;
  }
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "a sanitizer's own memory is no job's";
#endif
  const bool smooth = alone == "smooth";
  const std::vector<std::wstring> paths = {Picture("job.png", 2400, 1600, 3, smooth)};
  FILE* refs = std::fopen("/proc/self/clear_refs", "w");
  ASSERT_NE(refs, nullptr);
  ASSERT_GE(std::fputs("5", refs), 0);
  ASSERT_EQ(std::fclose(refs), 0);
  const size_t before = PeakResident();
  size_t reserved = 0, bytes = 0;
  {
    TilePipeline pipeline(paths, TileFits, 1, size_t(1) << 30);
    const TileResult result = pipeline.Take(0);
    ASSERT_EQ(result.status, TileStatus::Ok);
    bytes = result.bytes.size();
    reserved = pipeline.PeakReserved();
  }
  const size_t growth = PeakResident() - before;
  std::printf("%s: file %zu, tile %zu, peak growth %zu, reserved %zu (%.2f x)\n", alone.c_str(),
              size_t(fs::file_size(folder / "job.png")), bytes, growth, reserved,
              double(reserved) / double(growth));
  EXPECT_GE(reserved, growth);
  EXPECT_LE(double(reserved), 1.5 * double(growth));
}

// Jobs one after another on every worker hold no more than they reserve: what one job
// frees is given back to the system or taken again by the next, never kept beside it (a
// picture's blocks freed on one thread after another must not add up). Noise pictures,
// whose streams are the largest, in a process of their own.
TEST_F(Pipeline, JobsAfterJobsHoldWhatTheyReserve) {
  if (testsupport::AloneValue().empty()) {
    EXPECT_TRUE(testsupport::PassesAlone("1")) << "the test failed in a process of its own";
    return;
  }
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "a sanitizer's own memory is no job's";
#endif
  std::vector<std::wstring> paths;
  for (int i = 0; i < 16; ++i)
    paths.push_back(Picture("jobs" + std::to_string(i) + ".png", 1000 + 40 * i, 800, uint32_t(i)));
  ASSERT_TRUE(ResetPeakResident());
  const size_t before = PeakResident();
  size_t reserved = 0;
  {
    TilePipeline pipeline(paths, TileFits, 4, size_t(1) << 30);
    for (size_t i = 0; i < paths.size(); ++i)
      ASSERT_EQ(pipeline.Take(i).status, TileStatus::Ok) << i;
    reserved = pipeline.PeakReserved();
  }
  const size_t growth = PeakResident() - before;
  std::printf("16 jobs on 4 workers: peak growth %zu, peak reserved %zu (%.2f x)\n", growth,
              reserved, double(reserved) / double(growth));
  EXPECT_GE(reserved, growth);
}

// The tiles in flight take a quarter of the process's address space at most, whatever its
// size: 2 GB in a 32-bit process, 4 GB in a large-address-aware one on 64-bit Windows, and
// here the address-space limit.
TEST(PipelineBudget, AQuarterOfTheAddressSpaceAtMost) {
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "a sanitizer's shadow memory is no address space of the program's";
#else
  MEMORYSTATUSEX status = {};
  status.dwLength = sizeof status;
  ASSERT_TRUE(GlobalMemoryStatusEx(&status));
  const uint64_t used = status.ullTotalVirtual - status.ullAvailVirtual;
  struct rlimit before;
  ASSERT_EQ(getrlimit(RLIMIT_AS, &before), 0);
  for (const uint64_t space : {uint64_t(2) << 30, uint64_t(4) << 30}) {
    SCOPED_TRACE(space >> 20);
    struct rlimit tight = before;
    tight.rlim_cur = rlim_t(used + space);
    ASSERT_EQ(setrlimit(RLIMIT_AS, &tight), 0);
    const uint64_t budget = PipelineBudget();
    ASSERT_TRUE(GlobalMemoryStatusEx(&status));
    ASSERT_EQ(setrlimit(RLIMIT_AS, &before), 0);
    EXPECT_LE(budget, status.ullTotalVirtual / 4);
    EXPECT_GT(budget, std::min<uint64_t>(space, status.ullTotalPhys) / 16) << "no budget left";
  }
#endif
}

// The ordered window: two files a worker whatever they hold; up to 32 a worker while the
// jobs ahead hold little (8 MB a worker, an eighth of the budget); never further.
TEST(PipelineWindow, WidensForSmallFilesOnly) {
  constexpr size_t MB = size_t(1) << 20, GB = size_t(1) << 30;
  struct Case {
    size_t ahead, threads, reserved, budget;
    bool allowed;
  } cases[] = {
      {0, 1, 0, GB, true},
      {1, 1, 900 * MB, GB, true},  // two a worker, however large
      {13, 7, 500 * MB, GB, true},
      {14, 7, 500 * MB, GB, false},
      {14, 7, 20 * MB, GB, true},
      {100, 7, 56 * MB, GB, true},  // small files run far ahead
      {100, 7, 57 * MB, GB, false},
      {223, 7, 0, GB, true},
      {224, 7, 0, GB, false},
      {14, 7, 20 * MB, 128 * MB, false},  // an eighth of the budget
      {14, 7, 16 * MB, 128 * MB, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TilePipeline::WindowAllows(c.ahead, c.threads, c.reserved, c.budget), c.allowed)
        << c.ahead << " ahead on " << c.threads << " workers holding " << c.reserved / MB << " MB";
}

// In a run: while the first file's tile is made, the other workers take many small files
// ahead, more than two a worker; files of tens of megabytes each stay at two a worker.
TEST_F(Pipeline, ManySmallFilesRunAheadLargeOnesDoNot) {
  std::vector<std::wstring> small = {Picture("first.png", 800, 800, 1)};
  for (int i = 0; i < 150; ++i)
    small.push_back(Picture("s" + std::to_string(i) + ".png", 16, 16, uint32_t(i)));
  {
    TilePipeline pipeline(small, TileFits, 6, size_t(1) << 30);
    for (size_t i = 0; i < small.size(); ++i) ASSERT_EQ(pipeline.Take(i).status, TileStatus::Ok);
    EXPECT_GT(pipeline.PeakAhead(), 12u);
  }
  std::vector<std::wstring> large;
  for (int i = 0; i < 12; ++i)
    large.push_back(Picture("l" + std::to_string(i) + ".png", 800, 600, uint32_t(i)));
  TilePipeline pipeline(large, TileFits, 4, size_t(1) << 30);
  for (size_t i = 0; i < large.size(); ++i) ASSERT_EQ(pipeline.Take(i).status, TileStatus::Ok);
  EXPECT_LE(pipeline.PeakAhead(), 8u);
}

// A listed name is one entry of its folder; anything that would reach another folder is
// refused, whatever system the listing came from.
TEST(ListedNames, OnlyEntriesOfTheFolderItself) {
  struct Case {
    const wchar_t* name;
    bool stays;
  } cases[] = {{L"a.png", true},    {L"..png", true},   {L"a b.png", true}, {L"\xF05C.png", true},
               {L"", false},        {L".", false},      {L"..", false},     {L"..\\x.png", false},
               {L"a/b.png", false}, {L"\\x.png", false}};
  for (const Case& c : cases)
    EXPECT_EQ(NameStaysInFolder(c.name), c.stays) << std::wstring(c.name).size();
}

TEST(ConverterThreadCount, FollowsTheSettingAndTheProcessorsAllowed) {
  const int32_t all = ConverterThreads();
  EXPECT_GE(all, 1);
  cpu_set_t before, one;
  ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
  EXPECT_EQ(all, std::min(CPU_COUNT(&before), 64));  // the mask holds the first 64
  CPU_ZERO(&one);
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
    if (CPU_ISSET(cpu, &before)) {
      CPU_SET(cpu, &one);
      break;
    }
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  EXPECT_EQ(ConverterThreads(), 1) << "pinned to one processor";
  ASSERT_EQ(sched_setaffinity(0, sizeof before, &before), 0);
  setenv("PLENWICK_THREADS", "1", 1);
  EXPECT_EQ(ConverterThreads(), 1);
  setenv("PLENWICK_THREADS", "junk", 1);
  EXPECT_EQ(ConverterThreads(), all);
  unsetenv("PLENWICK_THREADS");
}

}  // namespace
