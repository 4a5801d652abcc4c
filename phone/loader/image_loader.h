// Program images: position-independent shared modules built by this project, for the host's CPU
// or for the phone's ARM CPU (run on the emulated CPU, in the phone built with the device's ABI).
// Every start loads a private copy, so a second start has globals of its own; an image is unloaded
// when the program frees its own first code address, after the job that did so has returned. A
// fault in an ARM image's code stops that program: its processes close and the image is unloaded.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace phone {

class FileSystem;
class Kernel;
class Trace;

class ImageLoader {
  public:
    ImageLoader(FileSystem &files, Kernel &kernel, Trace &trace);
    ~ImageLoader();
    ImageLoader(const ImageLoader &) = delete;
    ImageLoader &operator=(const ImageLoader &) = delete;

    using Entry = int (*)();

    // Loads the image at the phone path; its entry, or null with the reason in `error`.
    Entry Load(const std::string &phone_path, std::string &error);
    // True (and the unloading scheduled) when `address` is the first code address of a loaded
    // image; the memory service calls this before treating the address as a block.
    // Inline: every block a program gives back is asked about, and hardly one is an image.
    bool ReleaseIfImage(void *address) {
        auto begin = reinterpret_cast<uintptr_t>(address);
        for (const Image &image : images_)
            if (image.begin == begin) {
                ScheduleUnload(begin);
                return true;
            }
        return false;
    }
    int LoadedCount() const { return static_cast<int>(images_.size()); }
    // Unloads every image at once (the phone is shutting down).
    void UnloadAll();

  private:
    struct Image {
        void *handle;
        int memory_file;
        uintptr_t begin;
        uintptr_t end;
        std::string path;
        bool arm = false;
    };
    Entry LoadArm(const std::string &phone_path, const std::vector<char> &bytes,
                  std::string &error);
    // The code that asked is still running: the image goes once its job has returned.
    void ScheduleUnload(uintptr_t begin);
    void Unload(uintptr_t begin);
    void StopFaulted(uintptr_t begin, const std::string &message);

    FileSystem &files_;
    Kernel &kernel_;
    Trace &trace_;
    std::vector<Image> images_;
    bool shutting_down_ = false;
    bool ran_arm_images_ = false;
};

} // namespace phone
