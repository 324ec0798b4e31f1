// Pictures as RTF picture groups: an enhanced or Windows metafile drawing the picture,
// sized and framed by a TZovImageFormat that the report's OnImageFormat event may change.
#pragma once

#include <zovrtf/image_format.h>
#include <zovrtf/picture.h>
#include <zovrtf/stream.h>
#include <zovrtf/string.h>
#include <zovrtf/zovrtf.h>

#include <cstdint>
#include <functional>
#include <string>

namespace zov {

class TZovMetafile;

/// The report's event that may change a picture's format before it is written.
using TZovOnImageFormat = std::function<void(int32_t FormatIndex, TZovImageFormat& ImageFormat)>;

/// What a picture group takes from its report.
struct TZovPictureTarget {
    Stream* Out = nullptr;                            ///< nothing is written when null
    bool Binary = false;                              ///< eoGraphicsBinary: \bin data, else hex
    int32_t FormatIndex = 0;                          ///< handed to OnImageFormat
    const TZovOnImageFormat* OnImageFormat = nullptr; ///< may be null or empty
    const TZovColorArray* Palette = nullptr;          ///< the 16-colour palette
    TZovColorStringList* Colors = nullptr;            ///< the output colour table
};

/// The RTF border word of a border kind ("" for brNone).
std::string_view BorderWord(TZovImageBorderType BrType);

/// The header of a picture group for a picture of xw by yh pixels: calls OnImageFormat,
/// sets the metafile's physical size, enters the border colour into the colour table.
/// wmf selects the Windows-metafile header.
std::string MakeRTFString(uint16_t xw, uint16_t yh, bool wmf, TZovMetafile& metafile,
                          const TZovPictureTarget& target);
/// The data and the end of a picture group: "\bin" + count + " " + the bytes, or " " and
/// upper-case hexadecimal digits; then CR and "}".
std::string WriteGraphicBits(const std::vector<uint8_t>& bytes, bool binary);

/// Writes a picture as an enhanced-metafile picture group (\emfblip); a Windows metafile
/// is written as WritePictureWMF does; an empty picture writes nothing.
void WritePicture(const TZovPicture& picture, const TZovPictureTarget& target);
/// Writes a picture as a Windows-metafile picture group (\wmetafile8); an enhanced
/// metafile is written as WritePicture does; an empty picture writes nothing.
void WritePictureWMF(const TZovPicture& picture, const TZovPictureTarget& target);

} // namespace zov
