// The COM basics shared by the Windows-shaped layers: result codes, interface identifiers and IUnknown.
#pragma once

#include <cstdint>

#include "os/WinGUID.h"
#include "os/user32/WinUser.h"

using HRESULT = int32_t;
using ULONG = uint32_t;

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
// The casts turn codes with the top bit set into negative numbers: 0x80004005 becomes -2147467259.
// The sign tests below depend on this.
constexpr HRESULT E_NOTIMPL = HRESULT(0x80004001u);
constexpr HRESULT E_NOINTERFACE = HRESULT(0x80004002u);
constexpr HRESULT E_POINTER = HRESULT(0x80004003u);
constexpr HRESULT E_FAIL = HRESULT(0x80004005u);
constexpr HRESULT E_OUTOFMEMORY = HRESULT(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = HRESULT(0x80070057u);
constexpr HRESULT E_NOTFOUND = HRESULT(0x80070490u);

// S_FALSE is 1 and so counts as success; a caller that must tell it from S_OK has to compare the
// value.
inline bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
inline bool FAILED(HRESULT hr) { return hr < 0; }

using IID = GUID;
using CLSID = GUID;
using REFIID = const IID&;
using REFCLSID = const CLSID&;

extern const IID IID_IUnknown;

struct IUnknown {
    virtual HRESULT QueryInterface(REFIID riid, void** object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    // Protected, so holders cannot delete through an IUnknown pointer and must give up their
    // reference with Release.
    virtual ~IUnknown() = default;
};
