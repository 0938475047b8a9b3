// The converter's budget for the tiles in flight inside a job object that allows the
// process little more than it has mapped: a service's or a sandbox's limit must bound it
// as the machine's memory does. Prints both budgets; exit code 0 when the limited one is
// within half of the room the job leaves, 1 when not, 2 when no job could be made, 3 when
// the system does not keep a job's memory limit (Wine takes it and forgets it).
#include <windows.h>

#include <cstdio>

#include "app/pipeline.h"

int main() {
  const size_t free = PipelineBudget();
  MEMORYSTATUSEX status = {};
  status.dwLength = sizeof status;
  if (!GlobalMemoryStatusEx(&status)) return 2;
  const uint64_t used = status.ullTotalVirtual - status.ullAvailVirtual;
  constexpr uint64_t Room = uint64_t(64) << 20;
  HANDLE job = CreateJobObjectW(nullptr, nullptr);
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limit = {};
  limit.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_PROCESS_MEMORY;
  limit.ProcessMemoryLimit = SIZE_T(used + Room);
  if (!job ||
      !SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limit, sizeof limit) ||
      !AssignProcessToJobObject(job, GetCurrentProcess())) {
    std::printf("no job object: error %lu\n", GetLastError());
    return 2;
  }
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION kept = {};
  if (!QueryInformationJobObject(job, JobObjectExtendedLimitInformation, &kept, sizeof kept,
                                 nullptr) ||
      !(kept.BasicLimitInformation.LimitFlags & JOB_OBJECT_LIMIT_PROCESS_MEMORY)) {
    std::printf("the system does not keep a job's memory limit\n");
    return 3;
  }
  const size_t limited = PipelineBudget();
  std::printf("budget %zu, in a job allowing %llu more bytes %zu\n", free,
              static_cast<unsigned long long>(Room), limited);
  return limited < free && limited <= Room / 2 + (1 << 20) ? 0 : 1;
}
