/*
 * Shared fixture and helpers for the device tests on the GL adapter. SetUpTestSuite selects
 * offscreen video, turns on GL debug output and registers one window class for the whole run. Each
 * SetUp records the GL error count, opens a kSize-square popup window and creates the factory and
 * a device with DefaultParameters. TearDown releases the shaders, device and factory in that
 * order, destroys the window and fails the test if GL reported new errors. The other helpers read
 * render targets back through system-memory copies and draw quads or triangles from user memory.
 */
#include "D3DTest.h"

#include <cstdlib>

namespace {

constexpr const char* kClassName = "D3DTestWindow";

// Window procedure for the test class; it leaves every message to the default handling.
LRESULT Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

::testing::AssertionResult ColorNear(DWORD actual, DWORD expected, int tolerance) {
    // Compares the four bytes one at a time, so the tolerance applies per channel, alpha included:
    // 0x80FF0000 against 0x82FF0000 passes with tolerance 2 and fails with 1.
    for (int shift = 0; shift < 32; shift += 8) {
        const int a = static_cast<int>((actual >> shift) & 0xFF), e = static_cast<int>((expected >> shift) & 0xFF);
        if (std::abs(a - e) > tolerance) {
            char text[64];
            std::snprintf(text, sizeof(text), "0x%08X, expected 0x%08X", actual, expected);
            return ::testing::AssertionFailure() << text;
        }
    }
    return ::testing::AssertionSuccess();
}

void GlDeviceTest::SetUpTestSuite() {
    plat::ui::testing::UseOffscreenVideo();
    plat::d3d9::gl::EnableDebugOutput(true);
    // The static initialiser runs once per process, so later suites reuse the class rather than
    // registering the same name again.
    static const ATOM s_class = [] {
        WNDCLASSEXA windowClass{};
        windowClass.cbSize = kWndClassExSize;
        windowClass.lpfnWndProc = &Procedure;
        windowClass.lpszClassName = kClassName;
        return RegisterClassExA(&windowClass);
    }();
    ASSERT_NE(s_class, 0);
}

void GlDeviceTest::SetUp() {
    // Taken before any device work, so TearDown only counts errors raised during this test.
    m_glErrors = plat::d3d9::gl::ReportedErrorCount();
    m_window = CreateWindowExA(0, kClassName, "D3D test", WS_POPUP, 0, 0, kSize, kSize, nullptr, nullptr, nullptr,
                               nullptr);
    ASSERT_NE(m_window, nullptr);
    m_d3d = Com<IDirect3D9>(Direct3DCreate9(D3D_SDK_VERSION));
    ASSERT_NE(m_d3d.Get(), nullptr);
    ASSERT_EQ(CreateDevice(DefaultParameters()), D3D_OK);
}

void GlDeviceTest::TearDown() {
    // Shaders are released before the device that made them and the device before the factory; the
    // window is destroyed last.
    m_vertexShader.Reset();
    m_pixelShader.Reset();
    m_device.Reset();
    m_d3d.Reset();
    if (m_window != nullptr) DestroyWindow(m_window);
    EXPECT_EQ(plat::d3d9::gl::ReportedErrorCount(), m_glErrors) << "GL reported errors";
}

D3DPRESENT_PARAMETERS GlDeviceTest::DefaultParameters() const {
    D3DPRESENT_PARAMETERS parameters{};
    parameters.BackBufferWidth = kSize;
    parameters.BackBufferHeight = kSize;
    parameters.BackBufferFormat = D3DFMT_A8R8G8B8;
    parameters.SwapEffect = D3DSWAPEFFECT_COPY;
    parameters.hDeviceWindow = m_window;
    parameters.Windowed = TRUE;
    parameters.EnableAutoDepthStencil = TRUE;
    parameters.AutoDepthStencilFormat = D3DFMT_D24S8;
    parameters.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    return parameters;
}

// Releases the previous device and its shaders first, so a test can call this again with other
// parameters. The parameters are taken by value, so whatever CreateDevice fills into them does not
// reach the caller.
HRESULT GlDeviceTest::CreateDevice(D3DPRESENT_PARAMETERS parameters, DWORD flags) {
    m_vertexShader.Reset();
    m_pixelShader.Reset();
    m_device.Reset();
    return m_d3d->CreateDevice(0, D3DDEVTYPE_HAL, m_window, flags, &parameters, m_device.Out());
}

// Copies the target into a one-level system-memory texture of the same size and format with
// GetRenderTargetData, then locks that copy and copies it row by row, because the locked pitch may
// be wider than Width × 4. Four bytes per pixel are assumed.
Image GlDeviceTest::ReadBack(IDirect3DSurface9* target) {
    D3DSURFACE_DESC desc;
    EXPECT_EQ(target->GetDesc(&desc), D3D_OK);
    Com<IDirect3DTexture9> copy;
    Com<IDirect3DSurface9> level;
    EXPECT_EQ(m_device->CreateTexture(desc.Width, desc.Height, 1, 0, desc.Format, D3DPOOL_SYSTEMMEM, copy.Out(),
                                      nullptr),
              D3D_OK);
    EXPECT_EQ(copy->GetSurfaceLevel(0, level.Out()), D3D_OK);
    EXPECT_EQ(m_device->GetRenderTargetData(target, level.Get()), D3D_OK);
    D3DLOCKED_RECT locked;
    EXPECT_EQ(level->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    Image image{desc.Width, desc.Height, std::vector<DWORD>(size_t{desc.Width} * desc.Height)};
    for (UINT y = 0; y < desc.Height; ++y)
        std::memcpy(&image.pixels[size_t{y} * desc.Width], static_cast<const BYTE*>(locked.pBits) + y * locked.Pitch,
                    desc.Width * 4);
    EXPECT_EQ(level->UnlockRect(), D3D_OK);
    return image;
}

Image GlDeviceTest::ReadBackBuffer() {
    Com<IDirect3DSurface9> backBuffer;
    EXPECT_EQ(m_device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, backBuffer.Out()), D3D_OK);
    return ReadBack(backBuffer.Get());
}

void GlDeviceTest::UsePassThroughShaders() {
    // A vertex and a pixel shader that pass position and colour 0 straight through. They stay
    // bound and held in m_vertexShader and m_pixelShader until the next CreateDevice or TearDown.
    const auto vertex = ShaderBlob(kVs30, {kPosition, kColor0}, {kPosition, kColor0}, {},
                                   "void _entry() { out_POSITION0 = in_POSITION0; out_COLOR0 = in_COLOR0; }");
    const auto pixel = ShaderBlob(kPs20, {kColor0}, {kColor0}, {}, "void _entry() { out_COLOR0 = in_COLOR0; }");
    ASSERT_EQ(m_device->CreateVertexShader(vertex.data(), m_vertexShader.Out()), D3D_OK);
    ASSERT_EQ(m_device->CreatePixelShader(pixel.data(), m_pixelShader.Out()), D3D_OK);
    ASSERT_EQ(m_device->SetVertexShader(m_vertexShader.Get()), D3D_OK);
    ASSERT_EQ(m_device->SetPixelShader(m_pixelShader.Get()), D3D_OK);
}

void GlDeviceTest::UseTexturedScreenShaders() {
    // c0 = (2 / width, -2 / height, -1, 1) maps target pixels to clip space.
    const auto vertex = ShaderBlob(
        kVs30, {{D3DDECLUSAGE_POSITIONT, 0}, kTexCoord0}, {kPosition, kTexCoord0}, {{0, 1}},
        "void _entry() {\n"
        "    out_POSITION0 = vec4(in_POSITIONT0.xy * vs_c[0].xy + vs_c[0].zw, 0.0, 1.0);\n"
        "    out_TEXCOORD0 = in_TEXCOORD0;\n"
        "}\n");
    const auto pixel = ShaderBlob(kPs20, {kTexCoord0}, {kColor0}, {},
                                  "layout(binding = 0) uniform sampler2D s0;\n"
                                  "void _entry() { out_COLOR0 = texture(s0, in_TEXCOORD0.xy); }\n",
                                  {{0, plat::d3d9::kSampler2D}});
    ASSERT_EQ(m_device->CreateVertexShader(vertex.data(), m_vertexShader.Out()), D3D_OK);
    ASSERT_EQ(m_device->CreatePixelShader(pixel.data(), m_pixelShader.Out()), D3D_OK);
    ASSERT_EQ(m_device->SetVertexShader(m_vertexShader.Get()), D3D_OK);
    ASSERT_EQ(m_device->SetPixelShader(m_pixelShader.Get()), D3D_OK);
    D3DVIEWPORT9 viewport;
    ASSERT_EQ(m_device->GetViewport(&viewport), D3D_OK);
    // On a 64-pixel viewport c0 is (1/32, −1/32, −1, 1): x 0 maps to −1 and x 64 to +1, while y 0
    // maps to +1 because screen y runs down.
    const float toClip[4] = {2.0f / static_cast<float>(viewport.Width), -2.0f / static_cast<float>(viewport.Height),
                             -1.0f, 1.0f};
    ASSERT_EQ(m_device->SetVertexShaderConstantF(0, toClip, 1), D3D_OK);
}

// Two triangles as a strip over the screen rectangle from (x0, y0) to (x1, y1), with texture
// coordinates from (0, 0) to (u, v). Each vertex is six floats with rhw 1, which matches the
// XYZRHW | TEX1 layout.
void GlDeviceTest::DrawScreenQuad(float x0, float y0, float x1, float y1, float u, float v) {
    const float quad[4][6] = {
        {x0, y0, 0, 1, 0, 0}, {x1, y0, 0, 1, u, 0}, {x0, y1, 0, 1, 0, v}, {x1, y1, 0, 1, u, v}};
    ASSERT_EQ(m_device->SetFVF(D3DFVF_XYZRHW | D3DFVF_TEX1), D3D_OK);
    ASSERT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(quad[0])), D3D_OK);
}

void GlDeviceTest::DrawTriangles(const std::vector<float>& xyz, D3DCOLOR color) {
    struct Vertex {
        float x, y, z;
        D3DCOLOR color;
    };
    std::vector<Vertex> vertices;
    // Takes whole triples only, so trailing values are dropped, and the triangle count then
    // ignores any vertices past the last multiple of three.
    for (size_t i = 0; i + 2 < xyz.size(); i += 3) vertices.push_back({xyz[i], xyz[i + 1], xyz[i + 2], color});
    ASSERT_EQ(m_device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE), D3D_OK);
    ASSERT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, static_cast<UINT>(vertices.size() / 3), vertices.data(),
                                        sizeof(Vertex)),
              D3D_OK);
}
