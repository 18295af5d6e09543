#include <windows.h>
#include <d3d11.h>

#include <gtest/gtest.h>

// Direct3D 11 needs a display under Wine: the test stage gives this one a private Xvfb.
TEST(WineDisplaySmoke, Direct3D11DeviceCreatesAndClears) {
    ID3D11Device* device = nullptr;
    ID3D11DeviceContext* context = nullptr;
    D3D_FEATURE_LEVEL level{};
    HRESULT hr = D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0,
                                   D3D11_SDK_VERSION, &device, &level, &context);
    ASSERT_EQ(hr, S_OK);
    EXPECT_GE(level, D3D_FEATURE_LEVEL_10_0);

    D3D11_TEXTURE2D_DESC desc{};
    desc.Width = 64;
    desc.Height = 64;
    desc.MipLevels = 1;
    desc.ArraySize = 1;
    desc.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
    desc.SampleDesc.Count = 1;
    desc.Usage = D3D11_USAGE_DEFAULT;
    desc.BindFlags = D3D11_BIND_RENDER_TARGET;
    ID3D11Texture2D* texture = nullptr;
    ASSERT_EQ(device->CreateTexture2D(&desc, nullptr, &texture), S_OK);
    ID3D11RenderTargetView* view = nullptr;
    ASSERT_EQ(device->CreateRenderTargetView(texture, nullptr, &view), S_OK);
    const float colour[4] = {0.0f, 0.5f, 1.0f, 1.0f};
    context->ClearRenderTargetView(view, colour);

    // Read the cleared pixels back through a staging copy: B, G, R, A in memory.
    desc.Usage = D3D11_USAGE_STAGING;
    desc.BindFlags = 0;
    desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
    ID3D11Texture2D* staging = nullptr;
    ASSERT_EQ(device->CreateTexture2D(&desc, nullptr, &staging), S_OK);
    context->CopyResource(staging, texture);
    D3D11_MAPPED_SUBRESOURCE mapped{};
    ASSERT_EQ(context->Map(staging, 0, D3D11_MAP_READ, 0, &mapped), S_OK);
    const auto* pixel = static_cast<const unsigned char*>(mapped.pData) + mapped.RowPitch * 10 + 4 * 10;
    EXPECT_EQ(int{pixel[0]}, 255);
    EXPECT_EQ(int{pixel[2]}, 0);
    EXPECT_EQ(int{pixel[3]}, 255);
    context->Unmap(staging, 0);

    staging->Release();
    view->Release();
    texture->Release();
    context->Release();
    device->Release();
}
