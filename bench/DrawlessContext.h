/*
 * Stands in for the Direct3D 11 immediate context and swallows draw calls, so that the time left
 * is the CPU cost of preparing them. While a Drawless lives, GR_D3D_Context points at its wrapper;
 * code that goes through that global still sets state, maps buffers and copies on the real
 * context, but Draw adds one to a counter and returns. The destructor puts the real pointer back.
 * A graphics device must therefore exist before the Drawless is made, and the count has to be read
 * while it is still alive.
 */
#pragma once
// An immediate context that drops the draws themselves and forwards every other call, so that a drawing benchmark
// can measure its CPU work apart from the software rasterizer's.
//
//   Drawless drawless;   // until it goes, draw calls are counted, not made
#include <cstdint>

#include "graphics/backend/Display.h"
#include "graphics/backend/StateManager.h"
#include "graphics/backend/Textures.h"
#include "graphics/backend/VertexBuilder.h"
#include "graphics/GR_D3D.h"

// The immediate context with its draws dropped: every other call goes to the real one.
class DrawlessContext final : public ID3D11DeviceContext {
public:
    explicit DrawlessContext(ID3D11DeviceContext* real) : r(real) {}
    // The interface handed back belongs to the real context, so calls made through it bypass this
    // wrapper and its counter.
    HRESULT QueryInterface(REFIID riid, void** object) override { return r->QueryInterface(riid, object); }
    // The wrapper is a plain member of Drawless and its lifetime is that scope, so reference
    // counts are not kept: both calls return a constant 1, and a Release neither destroys it nor
    // touches the real context's count.
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    void GetDevice(ID3D11Device** device) override { r->GetDevice(device); }
    void VSSetConstantBuffers(UINT s, UINT n, ID3D11Buffer* const* b) override { r->VSSetConstantBuffers(s, n, b); }
    void PSSetConstantBuffers(UINT s, UINT n, ID3D11Buffer* const* b) override { r->PSSetConstantBuffers(s, n, b); }
    void VSSetShaderResources(UINT s, UINT n, ID3D11ShaderResourceView* const* v) override {
        r->VSSetShaderResources(s, n, v);
    }
    void PSSetShaderResources(UINT s, UINT n, ID3D11ShaderResourceView* const* v) override {
        r->PSSetShaderResources(s, n, v);
    }
    void VSSetSamplers(UINT s, UINT n, ID3D11SamplerState* const* v) override { r->VSSetSamplers(s, n, v); }
    void PSSetSamplers(UINT s, UINT n, ID3D11SamplerState* const* v) override { r->PSSetSamplers(s, n, v); }
    void VSSetShader(ID3D11VertexShader* v, ID3D11ClassInstance* const* i, UINT n) override { r->VSSetShader(v, i, n); }
    void PSSetShader(ID3D11PixelShader* p, ID3D11ClassInstance* const* i, UINT n) override { r->PSSetShader(p, i, n); }
    void IASetInputLayout(ID3D11InputLayout* l) override { r->IASetInputLayout(l); }
    void IASetVertexBuffers(UINT s, UINT n, ID3D11Buffer* const* b, const UINT* st, const UINT* o) override {
        r->IASetVertexBuffers(s, n, b, st, o);
    }
    void IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY t) override { r->IASetPrimitiveTopology(t); }
    // The vertex count and start are ignored: one call adds one, whether it covers 6 vertices or
    // 16,380.
    void Draw(UINT, UINT) override { ++draws; }
    // Mapping reaches the real buffer, so the cost of writing and uploading vertices stays in the
    // measurement.
    HRESULT Map(ID3D11Resource* res, UINT s, D3D11_MAP t, UINT f, D3D11_MAPPED_SUBRESOURCE* m) override {
        return r->Map(res, s, t, f, m);
    }
    void Unmap(ID3D11Resource* res, UINT s) override { r->Unmap(res, s); }
    void OMSetRenderTargets(UINT n, ID3D11RenderTargetView* const* v, ID3D11DepthStencilView* d) override {
        r->OMSetRenderTargets(n, v, d);
    }
    void OMGetRenderTargets(UINT n, ID3D11RenderTargetView** v, ID3D11DepthStencilView** d) override {
        r->OMGetRenderTargets(n, v, d);
    }
    void OMSetBlendState(ID3D11BlendState* b, const float f[4], UINT m) override { r->OMSetBlendState(b, f, m); }
    void OMSetDepthStencilState(ID3D11DepthStencilState* d, UINT ref) override { r->OMSetDepthStencilState(d, ref); }
    void RSSetState(ID3D11RasterizerState* s) override { r->RSSetState(s); }
    void RSSetViewports(UINT n, const D3D11_VIEWPORT* v) override { r->RSSetViewports(n, v); }
    void RSSetScissorRects(UINT n, const D3D11_RECT* v) override { r->RSSetScissorRects(n, v); }
    void CopySubresourceRegion(ID3D11Resource* d, UINT ds, UINT x, UINT y, UINT z, ID3D11Resource* s, UINT ss,
                               const D3D11_BOX* b) override {
        r->CopySubresourceRegion(d, ds, x, y, z, s, ss, b);
    }
    void CopyResource(ID3D11Resource* d, ID3D11Resource* s) override { r->CopyResource(d, s); }
    void UpdateSubresource(ID3D11Resource* d, UINT s, const D3D11_BOX* b, const void* data, UINT rp,
                           UINT dp) override {
        r->UpdateSubresource(d, s, b, data, rp, dp);
    }
    void ClearRenderTargetView(ID3D11RenderTargetView* v, const float c[4]) override { r->ClearRenderTargetView(v, c); }
    void ClearDepthStencilView(ID3D11DepthStencilView* v, UINT f, float d, uint8_t s) override {
        r->ClearDepthStencilView(v, f, d, s);
    }
    void ResolveSubresource(ID3D11Resource* d, UINT ds, ID3D11Resource* s, UINT ss, DXGI_FORMAT f) override {
        r->ResolveSubresource(d, ds, s, ss, f);
    }
    void ClearState() override { r->ClearState(); }
    void Flush() override { r->Flush(); }

    // Runs on over the wrapper's whole life and is not reset per frame; bench/batch.cpp divides it
    // by the iterations to get draws per frame.
    int64_t draws = 0;

private:
    // Borrowed: no reference is taken, so the real context must outlive the wrapper.
    ID3D11DeviceContext* r;
};

// Runs a benchmark body with the draws dropped.
struct Drawless {
    // Both initialisers read the global before the constructor's body replaces it, so they see the
    // real context and not the wrapper.
    ID3D11DeviceContext* real = GR_D3D_Context;
    DrawlessContext context{GR_D3D_Context};
    // The global now holds the address of a member, so this object must stay where it is until its
    // destructor runs.
    Drawless() { GR_D3D_Context = &context; }
    ~Drawless() { GR_D3D_Context = real; }
};

