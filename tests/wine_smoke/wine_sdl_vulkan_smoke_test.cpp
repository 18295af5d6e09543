// The Windows builds of SDL2, ImGui and stb from NV_WINDOWS_PREFIX, and Vulkan's functions taken
// from vulkan-1.dll at run time (nothing of Vulkan is linked), as the renderer takes them. Needs a
// display under Wine.
#define SDL_MAIN_HANDLED
#define VK_NO_PROTOTYPES
#include <SDL.h>
#include <SDL_vulkan.h>
#include <imgui.h>
#include <imgui_impl_sdl.h>
#include <vulkan/vulkan.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

// A function of the Vulkan loader that SDL loaded for its window; of `instance` unless global.
template <class F>
F function(VkInstance instance, const char* name) {
    auto get = reinterpret_cast<PFN_vkGetInstanceProcAddr>(SDL_Vulkan_GetVkGetInstanceProcAddr());
    return get ? reinterpret_cast<F>(get(instance, name)) : nullptr;
}
#define SMOKE_VK(instance, name)                             \
    const auto name = function<PFN_##name>(instance, #name); \
    ASSERT_NE(name, nullptr)

}  // namespace

TEST(WineSdlVulkanSmoke, AWindowGetsAVulkanSurfaceThatADeviceCanPresentTo) {
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    EXPECT_STREQ(SDL_GetCurrentVideoDriver(), "windows");
    ASSERT_GE(SDL_GetNumVideoDisplays(), 1);
    SDL_Window* window = SDL_CreateWindow("smoke", 0, 0, 320, 200, SDL_WINDOW_VULKAN | SDL_WINDOW_BORDERLESS);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    SMOKE_VK(VK_NULL_HANDLE, vkCreateInstance);

    unsigned count = 0;
    ASSERT_TRUE(SDL_Vulkan_GetInstanceExtensions(window, &count, nullptr)) << SDL_GetError();
    std::vector<const char*> extensions(count);
    ASSERT_TRUE(SDL_Vulkan_GetInstanceExtensions(window, &count, extensions.data()));
    VkApplicationInfo app{
        VK_STRUCTURE_TYPE_APPLICATION_INFO, nullptr, "smoke", 1, nullptr, 0, VK_API_VERSION_1_1};
    VkInstanceCreateInfo info{
        VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO, nullptr, 0, &app, 0, nullptr, count, extensions.data()};
    VkInstance instance = VK_NULL_HANDLE;
    ASSERT_EQ(vkCreateInstance(&info, nullptr, &instance), VK_SUCCESS);
    SMOKE_VK(instance, vkDestroyInstance);
    SMOKE_VK(instance, vkDestroySurfaceKHR);
    SMOKE_VK(instance, vkEnumeratePhysicalDevices);
    SMOKE_VK(instance, vkGetPhysicalDeviceQueueFamilyProperties);
    SMOKE_VK(instance, vkGetPhysicalDeviceSurfaceSupportKHR);
    SMOKE_VK(instance, vkGetPhysicalDeviceSurfaceCapabilitiesKHR);
    VkSurfaceKHR surface = VK_NULL_HANDLE;
    ASSERT_TRUE(SDL_Vulkan_CreateSurface(window, instance, &surface)) << SDL_GetError();

    std::uint32_t devices = 0;
    ASSERT_EQ(vkEnumeratePhysicalDevices(instance, &devices, nullptr), VK_SUCCESS);
    ASSERT_GE(devices, 1u);
    std::vector<VkPhysicalDevice> physical(devices);
    ASSERT_EQ(vkEnumeratePhysicalDevices(instance, &devices, physical.data()), VK_SUCCESS);
    std::uint32_t families = 0;
    vkGetPhysicalDeviceQueueFamilyProperties(physical[0], &families, nullptr);
    VkBool32 presents = VK_FALSE;
    for (std::uint32_t family = 0; family < families && !presents; ++family)
        ASSERT_EQ(vkGetPhysicalDeviceSurfaceSupportKHR(physical[0], family, surface, &presents), VK_SUCCESS);
    EXPECT_TRUE(presents);
    VkSurfaceCapabilitiesKHR caps{};
    ASSERT_EQ(vkGetPhysicalDeviceSurfaceCapabilitiesKHR(physical[0], surface, &caps), VK_SUCCESS);
    EXPECT_EQ(caps.currentExtent.width, 320u);
    EXPECT_EQ(caps.currentExtent.height, 200u);

    // ImGui's SDL back end feeds a frame, and its font atlas is rasterised by stb.
    ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;  // no imgui.ini left behind, nor read from the last run
    ASSERT_TRUE(ImGui_ImplSDL2_InitForVulkan(window));
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    ASSERT_NE(pixels, nullptr);
    EXPECT_GT(width, 0);
    ImGui_ImplSDL2_NewFrame();
    ImGui::NewFrame();
    // A window is first drawn in its second frame; the foreground list in every one.
    ImGui::GetForegroundDrawList()->AddText(ImVec2(10, 10), IM_COL32_WHITE, "smoke");
    ImGui::Render();
    EXPECT_EQ(ImGui::GetIO().DisplaySize.x, 320.0f);
    EXPECT_GT(ImGui::GetDrawData()->TotalVtxCount, 0);
    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext();

    vkDestroySurfaceKHR(instance, surface, nullptr);
    vkDestroyInstance(instance, nullptr);
    SDL_DestroyWindow(window);
    SDL_Quit();
}
