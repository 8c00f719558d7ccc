/*
 * Manages media types, whose format block is task memory and whose pUnk is a counted reference.
 * CMediaType owns both through the free functions: Set releases the old contents and takes a deep
 * copy, and the destructor releases them again. The format buffer methods replace the block and
 * its length together. CreateAudioMediaType builds on these to describe a wave format, using
 * FOURCCMap to turn a format tag into a subtype GUID.
 */
#include "platform/baseclasses/CMediaType.h"

#include <cstdlib>
#include <cstring>

namespace {

// Size of the WAVEFORMATEX fields before any extra bytes; the struct's sizeof may include padding.
constexpr std::size_t kWaveFormatExBytes = 18;
// The extensible wave format's SubFormat follows 22 extra bytes' worth of fields.
constexpr WORD kExtensibleExtraBytes = 22;
// The 18 base bytes are followed by a 2-byte sample field and a 4-byte channel mask, giving 24;
// the 16-byte GUID then ends at 40, which is 18 + 22.
constexpr std::size_t kSubFormatOffset = 24;

static_assert(sizeof(WAVEFORMATEX) == kWaveFormatExBytes, "WAVEFORMATEX is packed");

}  // namespace

CMediaType::CMediaType() { InitMediaType(); }

CMediaType::CMediaType(const GUID* pMajorType) {
    InitMediaType();
    majortype = *pMajorType;
}

// phr is written only on failure, so the caller must set it to a success code first. The fields
// are initialised before Set because Set frees whatever they point to.
CMediaType::CMediaType(const AM_MEDIA_TYPE& rt, HRESULT* phr) {
    InitMediaType();
    HRESULT hr = Set(rt);
    if (FAILED(hr) && phr) *phr = hr;
}

CMediaType::CMediaType(const CMediaType& rt) : AM_MEDIA_TYPE() {
    InitMediaType();
    Set(rt);
}

CMediaType::~CMediaType() { FreeMediaType(*this); }

CMediaType& CMediaType::operator=(const AM_MEDIA_TYPE& rt) {
    Set(rt);
    return *this;
}

CMediaType& CMediaType::operator=(const CMediaType& rt) {
    Set(rt);
    return *this;
}

// Sample size, the fixed-size and compression flags and pUnk do not take part, so types differing
// only in those compare equal.
bool CMediaType::operator==(const CMediaType& rt) const {
    return majortype == rt.majortype && subtype == rt.subtype && formattype == rt.formattype &&
           cbFormat == rt.cbFormat && (cbFormat == 0 || std::memcmp(pbFormat, rt.pbFormat, cbFormat) == 0);
}

// Copying onto itself has to be caught first, as the source's format would be freed before it was
// read. On failure the old contents are already gone and the object is left as a freshly
// initialised type.
HRESULT CMediaType::Set(const AM_MEDIA_TYPE& rt) {
    if (&rt == this) return S_OK;
    FreeMediaType(*this);
    HRESULT hr = CopyMediaType(this, &rt);
    if (FAILED(hr)) InitMediaType();
    return hr;
}

void CMediaType::SetSampleSize(ULONG sz) {
    if (sz == 0) {
        SetVariableSize();
    } else {
        bFixedSizeSamples = TRUE;
        lSampleSize = sz;
    }
}

void CMediaType::SetVariableSize() {
    bFixedSizeSamples = FALSE;
    lSampleSize = 0;
}

BYTE* CMediaType::AllocFormatBuffer(ULONG length) { return ReplaceFormatBuffer(length, false); }

BYTE* CMediaType::ReallocFormatBuffer(ULONG length) { return ReplaceFormatBuffer(length, true); }

// A zeroed block of the new length, keeping as much of the old format as fits when asked to.
BYTE* CMediaType::ReplaceFormatBuffer(ULONG length, bool keepContents) {
    if (length == 0) {
        ResetFormatBuffer();
        return nullptr;
    }
    auto* p = static_cast<BYTE*>(CoTaskMemAlloc(length));
    if (!p) return nullptr;
    std::memset(p, 0, length);
    // Growing from 18 to 40 bytes keeps 18 and leaves 22 zeros; shrinking from 40 to 18 keeps the
    // first 18. The old block is freed only afterwards, so a failed allocation leaves the format
    // unchanged.
    if (keepContents && pbFormat) std::memcpy(p, pbFormat, cbFormat < length ? cbFormat : length);
    ResetFormatBuffer();
    pbFormat = p;
    cbFormat = length;
    return p;
}

BOOL CMediaType::SetFormat(const BYTE* pFormat, ULONG length) {
    if (length == 0) {
        ResetFormatBuffer();
        return TRUE;
    }
    if (!pFormat) return FALSE;
    // This frees the current block, so pFormat must not point into it.
    BYTE* p = AllocFormatBuffer(length);
    if (!p) return FALSE;
    std::memcpy(p, pFormat, length);
    return TRUE;
}

void CMediaType::ResetFormatBuffer() {
    if (pbFormat) CoTaskMemFree(pbFormat);
    pbFormat = nullptr;
    cbFormat = 0;
}

// Overwrites pbFormat and pUnk without releasing them; Set calls it only when both are already
// null.
void CMediaType::InitMediaType() {
    std::memset(static_cast<AM_MEDIA_TYPE*>(this), 0, sizeof(AM_MEDIA_TYPE));
    bFixedSizeSamples = TRUE;
    lSampleSize = 1;
}

// GUID_NULL in ppartial acts as a wildcard for that field. The format block is compared only when
// ppartial names a format type, and then it must match in length and content.
BOOL CMediaType::MatchesPartial(const CMediaType* ppartial) const {
    if (ppartial->majortype != GUID_NULL && ppartial->majortype != majortype) return FALSE;
    if (ppartial->subtype != GUID_NULL && ppartial->subtype != subtype) return FALSE;
    if (ppartial->formattype != GUID_NULL) {
        if (ppartial->formattype != formattype || ppartial->cbFormat != cbFormat) return FALSE;
        if (cbFormat != 0 && std::memcmp(ppartial->pbFormat, pbFormat, cbFormat) != 0) return FALSE;
    }
    return TRUE;
}

BOOL CMediaType::IsPartiallySpecified() const {
    return majortype == GUID_NULL || subtype == GUID_NULL || formattype == GUID_NULL;
}

void FreeMediaType(AM_MEDIA_TYPE& mt) {
    if (mt.cbFormat != 0 || mt.pbFormat) {
        CoTaskMemFree(mt.pbFormat);
        mt.cbFormat = 0;
        mt.pbFormat = nullptr;
    }
    if (mt.pUnk) {
        mt.pUnk->Release();
        mt.pUnk = nullptr;
    }
}

// The structure itself must come from CoTaskMemAlloc, as CreateMediaType's does; a CMediaType
// object must not be passed here.
void DeleteMediaType(AM_MEDIA_TYPE* pmt) {
    if (!pmt) return;
    FreeMediaType(*pmt);
    CoTaskMemFree(pmt);
}

AM_MEDIA_TYPE* CreateMediaType(const AM_MEDIA_TYPE* pSrc) {
    auto* pmt = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
    if (!pmt) return nullptr;
    if (FAILED(CopyMediaType(pmt, pSrc))) {
        // Freeing the structure is enough, because a failed copy leaves it with neither a format
        // block nor a reference.
        CoTaskMemFree(pmt);
        return nullptr;
    }
    return pmt;
}

// The destination's old contents are overwritten, not freed, which lets CreateMediaType pass raw
// memory. The structure assignment shares the source's pointers for a moment; the steps after it
// give the destination its own block and its own reference.
HRESULT CopyMediaType(AM_MEDIA_TYPE* pDest, const AM_MEDIA_TYPE* pSrc) {
    *pDest = *pSrc;
    if (pSrc->cbFormat != 0 && pSrc->pbFormat) {
        pDest->pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(pSrc->cbFormat));
        if (!pDest->pbFormat) {
            pDest->cbFormat = 0;
            // No reference was taken yet, so keeping the pointer would let a later FreeMediaType
            // release one that belongs to the source.
            pDest->pUnk = nullptr;
            return E_OUTOFMEMORY;
        }
        std::memcpy(pDest->pbFormat, pSrc->pbFormat, pSrc->cbFormat);
    } else {
        pDest->cbFormat = 0;
        pDest->pbFormat = nullptr;
    }
    if (pDest->pUnk) pDest->pUnk->AddRef();
    return S_OK;
}

// Takes the size from cbSize, so the caller must guarantee that many readable bytes after the base
// fields.
HRESULT CreateAudioMediaType(const WAVEFORMATEX* pwfx, CMediaType* pmt, BOOL bSetFormat) {
    if (!pwfx) return E_POINTER;
    return CreateAudioMediaType(pwfx, kWaveFormatExBytes + pwfx->cbSize, pmt, bSetFormat);
}

HRESULT CreateAudioMediaType(const WAVEFORMATEX* pwfx, std::size_t cbAvailable, CMediaType* pmt, BOOL bSetFormat) {
    if (!pwfx || !pmt) return E_POINTER;
    if (cbAvailable < kWaveFormatExBytes) return E_INVALIDARG;
    const bool pcm = pwfx->wFormatTag == WAVE_FORMAT_PCM;
    const std::size_t extra = pcm ? 0 : pwfx->cbSize;
    // A non-PCM format with cbSize 22 needs 40 bytes, so with 30 available it is refused. PCM
    // counts no extra bytes, whatever cbSize says.
    if (kWaveFormatExBytes + extra > cbAvailable) return E_INVALIDARG;

    pmt->InitMediaType();
    pmt->SetType(&MEDIATYPE_Audio);
    // The size check above has already established that the bytes up to the end of SubFormat are
    // available.
    if (pwfx->wFormatTag == WAVE_FORMAT_EXTENSIBLE && pwfx->cbSize >= kExtensibleExtraBytes) {
        GUID sub;
        std::memcpy(&sub, reinterpret_cast<const BYTE*>(pwfx) + kSubFormatOffset, sizeof(sub));
        pmt->SetSubtype(&sub);
    } else {
        FOURCCMap sub(pwfx->wFormatTag);
        pmt->SetSubtype(&sub);
    }
    // A block alignment of 0 makes the type variable-sized; 16-bit stereo PCM gives 4.
    pmt->SetSampleSize(pwfx->nBlockAlign);
    pmt->SetTemporalCompression(FALSE);
    if (bSetFormat) {
        pmt->SetFormatType(&FORMAT_WaveFormatEx);
        const ULONG length = static_cast<ULONG>(kWaveFormatExBytes + extra);
        BYTE* p = pmt->AllocFormatBuffer(length);
        if (!p) return E_OUTOFMEMORY;
        std::memcpy(p, pwfx, length);
        // No extra bytes were copied for PCM, so a nonzero cbSize from the source would claim data
        // beyond the block.
        if (pcm) reinterpret_cast<WAVEFORMATEX*>(p)->cbSize = 0;
    }
    return S_OK;
}

DWORD GetBitmapSize(const BITMAPINFOHEADER* pHeader) {
    if (!pHeader || pHeader->biWidth < 0) return 0;
    const long long rowBits = static_cast<long long>(pHeader->biWidth) * pHeader->biBitCount;
    // Rows are padded to 32 bits: 3 pixels at 24 bits are 72 bits, rounded up to 96, or 12 bytes.
    // A height of -2 counts as 2 rows, giving 24.
    const long long rowBytes = ((rowBits + 31) & ~31LL) / 8;
    const long long height = std::llabs(static_cast<long long>(pHeader->biHeight));
    constexpr long long kMaxSize = 0xFFFFFFFFLL;
    // Dividing the limit avoids the multiplication for sizes beyond a DWORD; those return 0, as a
    // null header or negative width does.
    if (height != 0 && rowBytes > kMaxSize / height) return 0;
    return static_cast<DWORD>(rowBytes * height);
}

// The DWORD type is spelled out because a plain 0 could also convert to the GUID pointer overload.
FOURCCMap::FOURCCMap() : FOURCCMap(DWORD{0}) {}

FOURCCMap::FOURCCMap(DWORD fourcc) : GUID() { SetFOURCC(fourcc); }

FOURCCMap::FOURCCMap(const GUID* pGuid) : GUID(*pGuid) {}

// Only Data1 varies, so format tag 1 gives {00000001-0000-0010-8000-00AA00389B71}.
void FOURCCMap::SetFOURCC(DWORD fourcc) {
    // The FourCC base GUID: {XXXXXXXX-0000-0010-8000-00AA00389B71}.
    Data1 = fourcc;
    Data2 = 0x0000;
    Data3 = 0x0010;
    const BYTE tail[8] = {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    std::memcpy(Data4, tail, sizeof(tail));
}

// Copies the whole GUID, so the result need not have the FourCC base.
void FOURCCMap::SetFOURCC(const GUID* pGuid) { *static_cast<GUID*>(this) = *pGuid; }
