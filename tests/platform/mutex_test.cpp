// Mutexes: one owner at a time among the threads of a process and, for a
// named one, among the user's processes; the owner may take it again; only
// the owner releases it; a wait gives up at its time; a process that ends
// owning it frees it.
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform_util.h"

using zplat_test::ReadAll;
using zplat_test::ScratchDir;
using zplat_test::WriteAll;

namespace {

// The names are the same in every run: runs side by side (the test builds)
// then take turns, which changes no outcome.
std::string TestName(const char* what) { return std::string("zplat test ") + what; }

// Processes that each add 1 to a number in a file 200 times, reading and
// rewriting the file under the mutex: no addition is lost.
TEST(Mutex, NamedMutexIsOneAcrossProcesses) {
  ScratchDir dir;
  const std::string counter = dir.file("counter");
  WriteAll(counter, "0");
  const std::string name = TestName("counter");
  constexpr int kProcesses = 4, kAdds = 200;
  std::vector<pid_t> children;
  for (int i = 0; i < kProcesses; ++i) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      HANDLE m = CreateMutexA(nullptr, FALSE, name.c_str());
      int failures = m == nullptr;
      for (int k = 0; m != nullptr && k < kAdds; ++k) {
        if (WaitForSingleObject(m, INFINITE) != WAIT_OBJECT_0) ++failures;
        const long n = std::stol(ReadAll(counter));
        WriteAll(counter, std::to_string(n + 1));
        if (!ReleaseMutex(m)) ++failures;
      }
      if (m != nullptr) CloseHandle(m);
      _exit(failures > 255 ? 255 : failures);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "failed calls: " << WEXITSTATUS(status);
  }
  EXPECT_EQ(ReadAll(counter), std::to_string(kProcesses * kAdds));
}

// Inside one process: another thread waits until the owner has released it
// as often as it took it; a thread that does not own it cannot release it;
// a second handle of the same name is the same mutex.
TEST(Mutex, OwnerTakesItAgainAndAloneReleasesIt) {
  const std::string name = TestName("owner");
  HANDLE m = CreateMutexA(nullptr, TRUE, name.c_str());
  ASSERT_NE(m, nullptr);
  HANDLE same = CreateMutexA(nullptr, FALSE, name.c_str());
  ASSERT_NE(same, nullptr);
  EXPECT_EQ(GetLastError(), 183u) << "the name was in use";
  EXPECT_EQ(WaitForSingleObject(same, 0), WAIT_OBJECT_0) << "the owner takes it again";

  std::atomic<int> stage{0};
  std::thread other([&] {
    EXPECT_FALSE(ReleaseMutex(m));
    EXPECT_EQ(GetLastError(), 288u) << "not the owner";
    EXPECT_EQ(WaitForSingleObject(m, 20), WAIT_TIMEOUT);
    stage = 1;
    EXPECT_EQ(WaitForSingleObject(m, INFINITE), WAIT_OBJECT_0);
    stage = 2;
    EXPECT_TRUE(ReleaseMutex(m));
  });
  while (stage == 0) std::this_thread::yield();
  EXPECT_TRUE(ReleaseMutex(m));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(stage, 1) << "still held once";
  EXPECT_TRUE(ReleaseMutex(same));
  other.join();
  EXPECT_EQ(stage, 2);
  EXPECT_FALSE(ReleaseMutex(m)) << "released as often as it was taken";
  EXPECT_TRUE(CloseHandle(same));
  EXPECT_TRUE(CloseHandle(m));
  EXPECT_FALSE(CloseHandle(m)) << "a closed handle";
  EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_FAILED);
}

// Another process that owns it makes a wait give up at its time; when that
// process ends without releasing it, the mutex is free.
TEST(Mutex, WaitEndsAtItsTimeAndAnEndedOwnerFreesIt) {
  const std::string name = TestName("ended");
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  int finish[2];
  ASSERT_EQ(pipe(finish), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    HANDLE m = CreateMutexA(nullptr, TRUE, name.c_str());
    const char c = m != nullptr ? 'y' : 'n';
    (void)!write(ready[1], &c, 1);
    char wait;
    (void)!read(finish[0], &wait, 1);
    _exit(0);  // still owning it
  }
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, 'y');
  HANDLE m = CreateMutexA(nullptr, FALSE, name.c_str());
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(WaitForSingleObject(m, 50), WAIT_TIMEOUT);
  (void)!write(finish[1], "x", 1);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_EQ(WaitForSingleObject(m, 1000), WAIT_OBJECT_0);
  EXPECT_TRUE(ReleaseMutex(m));
  EXPECT_TRUE(CloseHandle(m));
  for (int fd : {ready[0], ready[1], finish[0], finish[1]}) close(fd);
}

}  // namespace
