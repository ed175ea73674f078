/*
 * Holds an exclusive flock through one descriptor from constructor to destructor; a lock already
 * held elsewhere becomes an error, while a file that cannot be opened is passed over.
 */
#include "app/data_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "app/options.h"

namespace zt {

DataFolderLock::DataFolderLock(const std::string& data_dir) {
  namespace fs = std::filesystem;
  const fs::path dir = data_dir.empty() ? fs::path(".") : fs::path(data_dir);
  std::error_code ec;
  fs::create_directories(dir, ec);
  const std::string path = (dir / "zigtail.lock").string();
  // Close-on-exec keeps a program started from the game from inheriting the descriptor.
  fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd_ < 0) fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);  // a read-only folder
  if (fd_ < 0) return;
  int rc;
  do {
    rc = ::flock(fd_, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  // A constructor that throws never gets its destructor run, so the descriptor is closed here
  // first.
  if (rc != 0 && errno == EWOULDBLOCK) {
    ::close(fd_);
    fd_ = -1;
    throw UsageError("another game is already running on the data folder " + dir.string() +
                     "; close it first, or give this one another --data-dir");
  }
}

DataFolderLock::~DataFolderLock() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace zt
