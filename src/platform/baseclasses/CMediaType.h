// AM_MEDIA_TYPE with value semantics: copies are deep (the format block lives in task memory and belongs
// to the object), and the helpers that allocate and free media types as the COM interfaces expect.
#pragma once

#include "platform/baseclasses/Platform.h"

#include <cstddef>

class CMediaType : public AM_MEDIA_TYPE {
public:
    CMediaType();
    explicit CMediaType(const GUID* pMajorType);
    CMediaType(const AM_MEDIA_TYPE& rt, HRESULT* phr = nullptr);
    CMediaType(const CMediaType& rt);
    ~CMediaType();

    CMediaType& operator=(const AM_MEDIA_TYPE& rt);
    CMediaType& operator=(const CMediaType& rt);
    // Equal major type, subtype, format type and format bytes.
    bool operator==(const CMediaType& rt) const;
    bool operator!=(const CMediaType& rt) const { return !(*this == rt); }

    // Deep copy; E_OUTOFMEMORY when the format block could not be copied (this type is then reset).
    HRESULT Set(const AM_MEDIA_TYPE& rt);
    BOOL IsValid() const { return majortype != GUID_NULL; }

    const GUID* Type() const { return &majortype; }
    void SetType(const GUID* pType) { majortype = *pType; }
    const GUID* Subtype() const { return &subtype; }
    void SetSubtype(const GUID* pType) { subtype = *pType; }
    const GUID* FormatType() const { return &formattype; }
    void SetFormatType(const GUID* pType) { formattype = *pType; }
    BOOL IsFixedSize() const { return bFixedSizeSamples; }
    BOOL IsTemporalCompressed() const { return bTemporalCompression; }
    ULONG GetSampleSize() const { return IsFixedSize() ? lSampleSize : 0; }
    void SetSampleSize(ULONG sz);
    void SetVariableSize();
    void SetTemporalCompression(BOOL bCompressed) { bTemporalCompression = bCompressed; }

    BYTE* Format() const { return pbFormat; }
    ULONG FormatLength() const { return cbFormat; }
    // A zeroed format block of length bytes (any earlier block is freed); null when out of memory.
    BYTE* AllocFormatBuffer(ULONG length);
    // Grows or shrinks the block, keeping the bytes that still fit; null when out of memory.
    BYTE* ReallocFormatBuffer(ULONG length);
    // Copies length bytes of pFormat as the format block.
    BOOL SetFormat(const BYTE* pFormat, ULONG length);
    void ResetFormatBuffer();

    // Back to an empty type: no major type, fixed size samples of 1 byte, no format.
    void InitMediaType();
    // Every field this (partial) type specifies matches rt.
    BOOL MatchesPartial(const CMediaType* ppartial) const;
    BOOL IsPartiallySpecified() const;

private:
    BYTE* ReplaceFormatBuffer(ULONG length, bool keepContents);
};

// Frees the format block and the pUnk reference of a media type (the struct itself stays).
void FreeMediaType(AM_MEDIA_TYPE& mt);
// Frees a media type made by CreateMediaType or handed out by an enumerator.
void DeleteMediaType(AM_MEDIA_TYPE* pmt);
// A task-memory copy of *pSrc, for handing out through COM; null when out of memory.
AM_MEDIA_TYPE* CreateMediaType(const AM_MEDIA_TYPE* pSrc);
// Deep copy into an uninitialised *pDest; E_OUTOFMEMORY leaves *pDest without a format block.
HRESULT CopyMediaType(AM_MEDIA_TYPE* pDest, const AM_MEDIA_TYPE* pSrc);

// The audio media type of a wave format: subtype from the format tag (the SubFormat of an extensible
// format), fixed-size samples of nBlockAlign bytes, no temporal compression, and with bSetFormat the
// format block: 18 + cbSize bytes, or exactly 18 with cbSize 0 for plain PCM. pwfx must hold 18 + cbSize
// bytes; the overload with the block's size refuses one that does not (E_INVALIDARG).
HRESULT CreateAudioMediaType(const WAVEFORMATEX* pwfx, CMediaType* pmt, BOOL bSetFormat);
HRESULT CreateAudioMediaType(const WAVEFORMATEX* pwfx, std::size_t cbAvailable, CMediaType* pmt, BOOL bSetFormat);

// Bytes of the bitmap a header describes: rows padded to 32 bits, times the absolute height. 0 for a
// negative width or bit count and for a size beyond 32 bits.
DWORD GetBitmapSize(const BITMAPINFOHEADER* pHeader);

// The media subtype GUID of a FourCC: the four bytes as Data1, then -0000-0010-8000-00AA00389B71.
class FOURCCMap : public GUID {
public:
    FOURCCMap();
    explicit FOURCCMap(DWORD fourcc);
    explicit FOURCCMap(const GUID* pGuid);
    DWORD GetFOURCC() const { return Data1; }
    void SetFOURCC(DWORD fourcc);
    void SetFOURCC(const GUID* pGuid);
};
