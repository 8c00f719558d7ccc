// The metadata kinds: children of a MetaData node. The menu chunk has no chunk types for them; they
// exist so that a tree holding them can be compared and so that the writer knows which to pass over.
#pragma once

#include <cstdint>

#include "menu/MenuFields.h"
#include "menu/MenuNode.h"
#include "menu/MenuTags.h"

namespace vexo {

// A field table: X is applied once per field with access, kind, member name, accessor suffix, init
// and compare rule. The member name becomes the key in the JSON dump and the order of the rows the
// order of the keys, so renaming or moving a row changes the output. Eight classes share this
// table, and a field added here appears in all of them.
#define VEXO_TEXT_META_DATA_FIELDS(X) X(Plain, Text, text, Text, u"", (1, "%T text differ : %s, %s\n"))

class CertLevelMetaData : public MenuNode {
    VEXO_MENU_NODE_BODY(CertLevelMetaData, VEXO_TEXT_META_DATA_FIELDS)
};

#define VEXO_CODEC_INFO_META_DATA_FIELDS(X)                                    \
    X(Plain, Text, trackID, TrackID, u"", (3, "%T trackID differ : %s, %s\n")) \
    X(Plain, Text, name, Name, u"", (1, "%T name differ : %s, %s\n"))          \
    X(Plain, Text, codecVersion, CodecVersion, u"", (2, "%T codec version differ : %s, %s\n"))

class CodecInfoMetaData : public MenuNode {
    VEXO_MENU_NODE_BODY(CodecInfoMetaData, VEXO_CODEC_INFO_META_DATA_FIELDS)
};

#define VEXO_CODEC_SETTINGS_META_DATA_FIELDS(X)                                   \
    X(Plain, Text, trackID, TrackID, u"", (2, "%T trackID differ : %s, %s\n"))    \
    X(Plain, Text, settings, Settings, u"", (1, "%T settings differ : %s, %s\n")) \
    X(Plain, Int32, pass, Pass, 0, (3, "%T pass differ : %d %d\n"))

class CodecSettingsMetaData : public MenuNode {
    VEXO_MENU_NODE_BODY(CodecSettingsMetaData, VEXO_CODEC_SETTINGS_META_DATA_FIELDS)
};

#define VEXO_CREATOR_META_DATA_FIELDS(X)                              \
    X(Plain, Text, name, Name, u"", (1, "%T name differ : %s, %s\n")) \
    X(Plain, Text, role, Role, u"", (2, "%T role differ : %s, %s\n")) \
    X(Plain, Text, character, Character, u"", (3, "%T character differ : %s, %s\n"))

class CreatorMetaData : public MenuNode {
    VEXO_MENU_NODE_BODY(CreatorMetaData, VEXO_CREATOR_META_DATA_FIELDS)
};

class CreatorToolMetaData : public MenuNode {
    VEXO_MENU_NODE_BODY(CreatorToolMetaData, VEXO_TEXT_META_DATA_FIELDS)
};

class EncoderNameMetaData : public MenuNode {
    VEXO_MENU_NODE_BODY(EncoderNameMetaData, VEXO_TEXT_META_DATA_FIELDS)
};

class EncoderURIMetaData : public MenuNode {
    VEXO_MENU_NODE_BODY(EncoderURIMetaData, VEXO_TEXT_META_DATA_FIELDS)
};

#define VEXO_FRAME_RATE_META_DATA_FIELDS(X)                                    \
    X(Plain, Text, trackID, TrackID, u"", (1, "%T trackID differ : %s, %s\n")) \
    X(Plain, Int32, rate, Rate, 0, (2, "%T rate differ : %d %d\n"))            \
    X(Plain, Int32, scale, Scale, 0, (3, "%T scale differ : %d %d\n"))

class FrameRateMetaData : public MenuNode {
    VEXO_MENU_NODE_BODY(FrameRateMetaData, VEXO_FRAME_RATE_META_DATA_FIELDS)
};

#define VEXO_FRAME_TYPE_META_DATA_FIELDS(X)                                                     \
    X(Plain, Int32, rate, Rate, 0, (2, "%T rate differ : %d %d\n"))                             \
    X(Plain, Text, trackID, TrackID, u"", (1, "%T trackID differ : %s, %s\n"))                  \
    X(Plain, Int32, iFrameCount, IFrameCount, 0, (4, "%T number or I frames differ : %d %d\n")) \
    X(Plain, Int32, bFrameCount, BFrameCount, 0, (3, "%T number or B frames differ : %d %d\n")) \
    X(Plain, Int32, pFrameCount, PFrameCount, 0, (5, "%T number or P frames differ : %d %d\n")) \
    X(Plain, Int32, sFrameCount, SFrameCount, 0, (6, "%T number or S frames differ : %d %d\n"))

class FrameTypeMetaData : public MenuNode {
    VEXO_MENU_NODE_BODY(FrameTypeMetaData, VEXO_FRAME_TYPE_META_DATA_FIELDS)
};

class GenreMetaData : public MenuNode {
    VEXO_MENU_NODE_BODY(GenreMetaData, VEXO_TEXT_META_DATA_FIELDS)
};

#define VEXO_INPUT_SOURCE_META_DATA_FIELDS(X)                                  \
    X(Plain, Text, trackID, TrackID, u"", (2, "%T trackID differ : %s, %s\n")) \
    X(Plain, Text, text, Text, u"", (1, "%T text differ : %s, %s\n"))

class InputSourceMetaData : public MenuNode {
    VEXO_MENU_NODE_BODY(InputSourceMetaData, VEXO_INPUT_SOURCE_META_DATA_FIELDS)
};

#define VEXO_PICTURE_SIZE_META_DATA_FIELDS(X)                                  \
    X(Plain, Text, trackID, TrackID, u"", (1, "%T trackID differ : %s, %s\n")) \
    X(Plain, Int32, width, Width, 0, (2, "%T width differ: %d, %d \n"))        \
    X(Plain, Int32, height, Height, 0, (3, "%T height differ: %d, %d \n"))

class PixelAspectRatioMetaData : public MenuNode {
    VEXO_MENU_NODE_BODY(PixelAspectRatioMetaData, VEXO_PICTURE_SIZE_META_DATA_FIELDS)
};

class PublisherMetaData : public MenuNode {
    VEXO_MENU_NODE_BODY(PublisherMetaData, VEXO_TEXT_META_DATA_FIELDS)
};

#define VEXO_QUANTIZER_META_DATA_FIELDS(X)                               \
    X(Plain, Text, text, Text, u"", (1, "%T text differ : %s, %s\n"))    \
    X(Plain, U16Array, quantizerDistribution, QuantizerDistribution, {}, \
      (2, "%T quantizer distribution size differ : %d, %d\n",            \
       "%T quantizer distribution differ at position %d : %d, %d\n"))

class QuantizerMetaData : public MenuNode {
    VEXO_MENU_NODE_BODY(QuantizerMetaData, VEXO_QUANTIZER_META_DATA_FIELDS)
    [[nodiscard]] std::int32_t getQuantizerDistributionCount() const {
        // Derived from the array and not a table row, so it has no descriptor and no key in the
        // dump. The result is exact up to 2147483647 elements.
        return static_cast<std::int32_t>(quantizerDistribution_.size());
    }
};

#define VEXO_RIGHTS_META_DATA_FIELDS(X)                               \
    X(Plain, Text, text, Text, u"", (1, "%T text differ : %s, %s\n")) \
    X(Plain, Text, languageCode, LanguageCode, u"", (2, "%T language code differ : %s, %s\n"))

class RightsMetaData : public MenuNode {
    VEXO_MENU_NODE_BODY(RightsMetaData, VEXO_RIGHTS_META_DATA_FIELDS)
};

#define VEXO_RUNTIME_META_DATA_FIELDS(X)                                       \
    X(Plain, Text, trackID, TrackID, u"", (1, "%T trackID differ : %s, %s\n")) \
    X(Plain, Int32, length, Length, 0, (2, "%T length differ : %d %d\n"))

class RuntimeMetaData : public MenuNode {
    VEXO_MENU_NODE_BODY(RuntimeMetaData, VEXO_RUNTIME_META_DATA_FIELDS)
};

class TitleMetaData : public MenuNode {
    VEXO_MENU_NODE_BODY(TitleMetaData, VEXO_TEXT_META_DATA_FIELDS)
};

class TypeMetaData : public MenuNode {
    VEXO_MENU_NODE_BODY(TypeMetaData, VEXO_TEXT_META_DATA_FIELDS)
};

class VideoResolutionMetaData : public MenuNode {
    VEXO_MENU_NODE_BODY(VideoResolutionMetaData, VEXO_PICTURE_SIZE_META_DATA_FIELDS)
};

}  // namespace vexo
