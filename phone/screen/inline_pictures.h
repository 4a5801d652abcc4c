// Pictures inline in text: the picture-list anchor in which a program installs a list of its
// pictures (0x81B9), the image records it loads them into (0x1E9), and the look-up that text
// drawing and the text dump make: a character whose picture number is in the installed list is
// that picture.
#pragma once

#include "phone/memory/program_memory.h"
#include "phone/screen/bitmap.h"
#include "platform/gui.h"

#include <string>

namespace phone {

class InlinePictures {
  public:
    PICTURE_ANCHOR *anchor() { return anchor_.get(); }

    // The picture number text drawing looks up for a character (0x1E4); -1 for none.
    static int PictureNumber(char16_t character);
    // The installed list's image for the character, or null.
    const IMAGE_RECORD *Find(char16_t character) const;

    // A new image record holding the picture, from the firmware allocator, with the phone path
    // it came from behind it (0x1E9).
    static IMAGE_RECORD *MakeRecord(const Bitmap &picture, const std::string &phone_path);
    // The file name of a record's picture: the last part of the path it was loaded from.
    static std::string FileName(const IMAGE_RECORD &image);
    // The record's pixels as a picture to draw.
    static Bitmap ToBitmap(const IMAGE_RECORD &image);

  private:
    // Programs write their list into it.
    ProgramRecord<PICTURE_ANCHOR> anchor_;
};

} // namespace phone
