#pragma once
// One game per data folder. Two games writing the same progress would each keep their
// own copy in memory and overwrite the other's (a car paid for by one, gems spent twice),
// so a second game on a folder in use refuses to start instead. The lock is the kernel's
// (flock on DIR/zigtail.lock): it goes with the process however that ends, so a game
// killed outright leaves nothing stale behind.
#include <string>

namespace zt {

class DataFolderLock {
 public:
  /// Takes the folder (creating it if need be). Throws UsageError naming the folder when
  /// another game holds it. A folder that cannot hold a lock file (read-only, not a
  /// folder) is not locked: the settings store says on its own what it cannot do there.
  explicit DataFolderLock(const std::string& data_dir);
  ~DataFolderLock();
  DataFolderLock(const DataFolderLock&) = delete;
  DataFolderLock& operator=(const DataFolderLock&) = delete;

 private:
  int fd_ = -1;
};

}  // namespace zt
