// A private, empty folder (mode 0700) made for one render and removed with everything in it
// when the holder goes, whatever the render left there.
#ifndef RUZIVO_PRIVATE_FOLDER_H
#define RUZIVO_PRIVATE_FOLDER_H

#include <string>

namespace ruzivo {

class PrivateFolder {
 public:
  // Makes the folder inside parent (TMPDIR when empty and absolute, else /tmp). ok() tells.
  explicit PrivateFolder(const std::string& parent);
  ~PrivateFolder();
  PrivateFolder(const PrivateFolder&) = delete;
  PrivateFolder& operator=(const PrivateFolder&) = delete;

  bool ok() const { return !path_.empty(); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// The parent of private folders when the caller names none: $TMPDIR if it is an absolute
// path, else /tmp.
std::string DefaultTemporaryParent();

}  // namespace ruzivo

#endif  // RUZIVO_PRIVATE_FOLDER_H
