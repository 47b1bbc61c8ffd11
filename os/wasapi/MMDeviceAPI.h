// The multimedia device interfaces in the shape the audio devices call them, over SDL's audio devices: the device
// enumerator with the default render endpoint and the list of capture endpoints, endpoint objects with their ids
// and friendly names, and endpoint notifications. COM is initialised with CoInitialize; objects are made with
// CoCreateInstance and released with Release.
//
//   IMMDeviceEnumerator* e;
//   CoCreateInstance(CLSID_MMDeviceEnumerator, nullptr, CLSCTX_ALL, IID_IMMDeviceEnumerator, (void**)&e);
//   IMMDevice* device;  e->GetDefaultAudioEndpoint(eRender, eConsole, &device);
//   IAudioClient* client;  device->Activate(IID_IAudioClient, CLSCTX_ALL, nullptr, (void**)&client);
//
// The default render endpoint is SDL's default output device. Capture endpoints are SDL's capture devices, in
// SDL's order, named by SDL's device names. The notification client hears OnDefaultDeviceChanged for the render
// flow and the console role when the output device that an audio client plays on is lost (SDL has no default
// device notice of its own).
#pragma once

#include <cstdint>

#include "os/combase/Unknwn.h"

using LPWSTR = char16_t*;
using LPCWSTR = const char16_t*;

constexpr uint32_t CLSCTX_ALL = 0x17;
constexpr uint32_t STGM_READ = 0;
constexpr uint32_t DEVICE_STATE_ACTIVE = 1;
constexpr uint16_t VT_EMPTY = 0;
constexpr uint16_t VT_LPWSTR = 31;

enum EDataFlow : uint32_t { eRender = 0, eCapture = 1, eAll = 2 };
enum ERole : uint32_t { eConsole = 0, eMultimedia = 1, eCommunications = 2 };

struct PROPERTYKEY {
    GUID fmtid;
    uint32_t pid;
};
inline bool operator==(const PROPERTYKEY& a, const PROPERTYKEY& b) { return a.fmtid == b.fmtid && a.pid == b.pid; }

struct PROPVARIANT {
    uint16_t vt;
    LPWSTR pwszVal;
};

extern const PROPERTYKEY PKEY_Device_FriendlyName;
extern const PROPERTYKEY PKEY_AudioEndpoint_Disable_SysFx;
extern const PROPERTYKEY PKEY_AudioEngine_DeviceFormat;
extern const CLSID CLSID_MMDeviceEnumerator;
extern const IID IID_IMMDeviceEnumerator;
extern const IID IID_IMMNotificationClient;
extern const IID IID_IAudioClient;
extern const IID IID_IAudioRenderClient;
extern const IID IID_IAudioCaptureClient;

HRESULT CoInitialize(void* reserved);
void CoUninitialize();
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, uint32_t context, REFIID iid, void** object);
void* CoTaskMemAlloc(size_t size);
void CoTaskMemFree(void* pointer);
HRESULT PropVariantClear(PROPVARIANT* value);
void PropVariantInit(PROPVARIANT* value);

struct IPropertyStore : IUnknown {
    virtual HRESULT GetValue(const PROPERTYKEY& key, PROPVARIANT* value) = 0;
};

struct IMMDevice : IUnknown {
    virtual HRESULT Activate(REFIID iid, uint32_t context, void* parameters, void** object) = 0;
    virtual HRESULT OpenPropertyStore(uint32_t access, IPropertyStore** store) = 0;
    // The id as a string from CoTaskMemAlloc.
    virtual HRESULT GetId(LPWSTR* id) = 0;
    virtual HRESULT GetState(uint32_t* state) = 0;
};

struct IMMDeviceCollection : IUnknown {
    virtual HRESULT GetCount(uint32_t* count) = 0;
    virtual HRESULT Item(uint32_t index, IMMDevice** device) = 0;
};

struct IMMNotificationClient : IUnknown {
    virtual HRESULT OnDeviceStateChanged(LPCWSTR id, uint32_t state) = 0;
    virtual HRESULT OnDeviceAdded(LPCWSTR id) = 0;
    virtual HRESULT OnDeviceRemoved(LPCWSTR id) = 0;
    virtual HRESULT OnDefaultDeviceChanged(EDataFlow flow, ERole role, LPCWSTR id) = 0;
    virtual HRESULT OnPropertyValueChanged(LPCWSTR id, const PROPERTYKEY key) = 0;
};

struct IMMDeviceEnumerator : IUnknown {
    virtual HRESULT EnumAudioEndpoints(EDataFlow flow, uint32_t stateMask, IMMDeviceCollection** devices) = 0;
    virtual HRESULT GetDefaultAudioEndpoint(EDataFlow flow, ERole role, IMMDevice** device) = 0;
    virtual HRESULT RegisterEndpointNotificationCallback(IMMNotificationClient* client) = 0;
    virtual HRESULT UnregisterEndpointNotificationCallback(IMMNotificationClient* client) = 0;
};
