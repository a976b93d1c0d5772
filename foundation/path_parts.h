#pragma once
// A path split into drive, directory, file name and extension, and joined
// again from chosen components by plain concatenation. Both '/' and '\' count
// as separators.
#include <string>

class PathParts {
public:
    enum Component { Drive = 1, Dir = 2, Name = 4, Ext = 8 };

    PathParts() = default;
    virtual ~PathParts() = default;

    void Split(const std::string& path);
    // Joins the selected components in the order drive, directory, name,
    // extension. The result stays valid until the next Split or Compose.
    const std::string& Compose(int selector);

    const std::string& drive() const { return drive_; }
    const std::string& dir() const { return dir_; }
    const std::string& name() const { return name_; }
    const std::string& ext() const { return ext_; }

private:
    std::string full_;
    std::string drive_;
    std::string dir_;
    std::string name_;
    std::string ext_;
};
