#pragma once
// A device of the Direct3D-11-shaped layer on the software rasterizer (no display needed), with helpers that make
// targets, draw with small programs of the layer's shader language and read pixels back. Every test ends with no
// error reported by the debug output, which the fixture switches on.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "os/d3d11/D3D11.h"

template <class T>
void SafeRelease(T*& p) {
    if (p) p->Release();
    p = nullptr;
}

// Vertex of the colour program: position, then RGBA bytes (red first).
struct ColourVertex {
    float x, y, z;
    uint32_t rgba;
};
// Vertex of the texturing program: position and texture coordinate.
struct TexVertex {
    float x, y, z, u, v;
};

inline const char* kColourVS = R"(
in vec3 POSITION0;
in vec4 COLOR0;
out vec4 v_COLOR0;
void main() { gl_Position = vec4(POSITION0, 1.0); v_COLOR0 = COLOR0; }
)";
inline const char* kColourPS = R"(
in vec4 v_COLOR0;
layout(location = 0) out vec4 target0;
layout(location = 1) out vec4 target1;
void main() { target0 = v_COLOR0; target1 = v_COLOR0.bgra; }
)";
inline const char* kTexVS = R"(
in vec3 POSITION0;
in vec2 TEXCOORD0;
out vec2 v_TEXCOORD0;
void main() { gl_Position = vec4(POSITION0, 1.0); v_TEXCOORD0 = TEXCOORD0; }
)";
inline const char* kTexPS = R"(
layout(binding = TEX_PS(0)) uniform sampler2D t0;
in vec2 v_TEXCOORD0;
out vec4 target0;
void main() { target0 = texture(t0, v_TEXCOORD0); }
)";
// Colour from a constant buffer of the pixel stage: register 0 the colour, register 1 a scale.
inline const char* kConstantPS = R"(
layout(std140, binding = CB_PS(0)) uniform Material { vec4 colour; vec4 scale; };
out vec4 target0;
void main() { target0 = colour * scale.x; }
)";

class D3D11Test : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("TAVELL_GL_DEBUG", "1", 1);
        errorsBefore = OS_D3D11_GLErrorCount();
        HRESULT hr = D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_WARP, nullptr, D3D11_CREATE_DEVICE_BGRA_SUPPORT,
                                       nullptr, 0, D3D11_SDK_VERSION, &device, &level, &context);
        ASSERT_EQ(hr, S_OK);
        ASSERT_NE(device, nullptr);
    }
    void TearDown() override {
        for (IUnknown* o : owned) o->Release();
        owned.clear();
        SafeRelease(context);
        SafeRelease(device);
        EXPECT_EQ(OS_D3D11_GLErrorCount(), errorsBefore) << "the debug output reported errors";
    }
    template <class T>
    T* Own(T* p) {
        if (p) owned.push_back(p);
        return p;
    }

    ID3D11Texture2D* Texture(UINT w, UINT h, DXGI_FORMAT f, UINT bind, const void* pixels = nullptr, UINT pitch = 0,
                             UINT samples = 1, UINT levels = 1) {
        D3D11_TEXTURE2D_DESC d = {w, h, levels, 1, f, {samples, 0}, D3D11_USAGE_DEFAULT, bind, 0, 0};
        D3D11_SUBRESOURCE_DATA data = {pixels, pitch, 0};
        ID3D11Texture2D* t = nullptr;
        EXPECT_EQ(device->CreateTexture2D(&d, pixels ? &data : nullptr, &t), S_OK);
        return Own(t);
    }
    ID3D11RenderTargetView* Target(ID3D11Texture2D* t) {
        ID3D11RenderTargetView* v = nullptr;
        EXPECT_EQ(device->CreateRenderTargetView(t, nullptr, &v), S_OK);
        return Own(v);
    }
    ID3D11ShaderResourceView* View(ID3D11Texture2D* t) {
        ID3D11ShaderResourceView* v = nullptr;
        EXPECT_EQ(device->CreateShaderResourceView(t, nullptr, &v), S_OK);
        return Own(v);
    }
    ID3D11VertexShader* VS(const char* src) {
        ID3D11VertexShader* s = nullptr;
        EXPECT_EQ(device->CreateVertexShader(src, std::strlen(src), nullptr, &s), S_OK);
        return Own(s);
    }
    ID3D11PixelShader* PS(const char* src) {
        ID3D11PixelShader* s = nullptr;
        EXPECT_EQ(device->CreatePixelShader(src, std::strlen(src), nullptr, &s), S_OK);
        return Own(s);
    }
    ID3D11Buffer* VertexBuffer(const void* data, UINT bytes, D3D11_USAGE usage = D3D11_USAGE_DEFAULT) {
        D3D11_BUFFER_DESC d = {bytes, usage, D3D11_BIND_VERTEX_BUFFER,
                               usage == D3D11_USAGE_DYNAMIC ? UINT(D3D11_CPU_ACCESS_WRITE) : 0u, 0, 0};
        D3D11_SUBRESOURCE_DATA init = {data, 0, 0};
        ID3D11Buffer* b = nullptr;
        EXPECT_EQ(device->CreateBuffer(&d, data ? &init : nullptr, &b), S_OK);
        return Own(b);
    }

    // Binds the colour program with its layout and the viewport of a w x h target.
    void UseColourProgram(UINT w, UINT h) {
        static const D3D11_INPUT_ELEMENT_DESC elements[] = {
            {"POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
            {"COLOR", 0, DXGI_FORMAT_R8G8B8A8_UNORM, 0, 12, D3D11_INPUT_PER_VERTEX_DATA, 0},
        };
        ID3D11InputLayout* layout = nullptr;
        ASSERT_EQ(device->CreateInputLayout(elements, 2, kColourVS, std::strlen(kColourVS), &layout), S_OK);
        Own(layout);
        context->IASetInputLayout(layout);
        context->VSSetShader(VS(kColourVS), nullptr, 0);
        context->PSSetShader(PS(kColourPS), nullptr, 0);
        SetViewport(0, 0, float(w), float(h));
    }
    void UseTexProgram(UINT w, UINT h) {
        static const D3D11_INPUT_ELEMENT_DESC elements[] = {
            {"POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
            {"TEXCOORD", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 12, D3D11_INPUT_PER_VERTEX_DATA, 0},
        };
        ID3D11InputLayout* layout = nullptr;
        ASSERT_EQ(device->CreateInputLayout(elements, 2, kTexVS, std::strlen(kTexVS), &layout), S_OK);
        Own(layout);
        context->IASetInputLayout(layout);
        context->VSSetShader(VS(kTexVS), nullptr, 0);
        context->PSSetShader(PS(kTexPS), nullptr, 0);
        SetViewport(0, 0, float(w), float(h));
        D3D11_SAMPLER_DESC s = {D3D11_FILTER_MIN_MAG_MIP_POINT, D3D11_TEXTURE_ADDRESS_CLAMP,
                                D3D11_TEXTURE_ADDRESS_CLAMP, D3D11_TEXTURE_ADDRESS_CLAMP, 0, 1,
                                D3D11_COMPARISON_NEVER, {0, 0, 0, 0}, 0, 1000};
        ID3D11SamplerState* sampler = nullptr;
        ASSERT_EQ(device->CreateSamplerState(&s, &sampler), S_OK);
        Own(sampler);
        context->PSSetSamplers(0, 1, &sampler);
    }
    void SetViewport(float x, float y, float w, float h) {
        D3D11_VIEWPORT vp = {x, y, w, h, 0, 1};
        context->RSSetViewports(1, &vp);
    }
    // Draws vertices of the bound program from a new buffer as the topology says.
    template <class V>
    void DrawVertices(const std::vector<V>& vertices,
                      D3D11_PRIMITIVE_TOPOLOGY topology = D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP) {
        ID3D11Buffer* vb = VertexBuffer(vertices.data(), UINT(vertices.size() * sizeof(V)));
        UINT stride = sizeof(V), offset = 0;
        context->IASetVertexBuffers(0, 1, &vb, &stride, &offset);
        context->IASetPrimitiveTopology(topology);
        context->Draw(UINT(vertices.size()), 0);
    }
    // A quad over the whole viewport in one colour.
    void FillViewport(uint32_t rgba, float z = 0.5f) {
        DrawVertices<ColourVertex>({{-1, -1, z, rgba}, {-1, 1, z, rgba}, {1, -1, z, rgba}, {1, 1, z, rgba}});
    }
    // A quad over the whole viewport sampling texture coordinates 0..1 (v = 0 at the top).
    void TexturedQuad() {
        DrawVertices<TexVertex>({{-1, -1, 0, 0, 1}, {-1, 1, 0, 0, 0}, {1, -1, 0, 1, 1}, {1, 1, 0, 1, 0}});
    }

    // The rows of level 0 of a texture, read through a staging copy, each row bytesPerRow long.
    std::vector<uint8_t> ReadBack(ID3D11Texture2D* t, UINT level = 0) {
        D3D11_TEXTURE2D_DESC d;
        t->GetDesc(&d);
        d.Usage = D3D11_USAGE_STAGING;
        d.BindFlags = 0;
        d.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
        d.SampleDesc = {1, 0};
        ID3D11Texture2D* staging = nullptr;
        EXPECT_EQ(device->CreateTexture2D(&d, nullptr, &staging), S_OK);
        if (!staging) return {};
        context->CopyResource(staging, t);
        D3D11_MAPPED_SUBRESOURCE m;
        EXPECT_EQ(context->Map(staging, level, D3D11_MAP_READ, 0, &m), S_OK);
        std::vector<uint8_t> out(static_cast<uint8_t*>(m.pData), static_cast<uint8_t*>(m.pData) + m.DepthPitch);
        context->Unmap(staging, level);
        staging->Release();
        return out;
    }
    // Pixel (x, y) of a 4-byte-per-pixel texture as a word, first byte lowest.
    static uint32_t Pixel(const std::vector<uint8_t>& rows, UINT width, UINT x, UINT y) {
        uint32_t p;
        std::memcpy(&p, &rows[(size_t(y) * width + x) * 4], 4);
        return p;
    }

    ID3D11Device* device = nullptr;
    ID3D11DeviceContext* context = nullptr;
    D3D_FEATURE_LEVEL level{};
    uint32_t errorsBefore = 0;
    std::vector<IUnknown*> owned;
};
