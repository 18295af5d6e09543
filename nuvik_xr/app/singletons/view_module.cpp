#include "singletons/view_module.hpp"

void qml_register_types_NuvikXR_Services();

namespace nvx {

namespace {

AppService* sharedAppServiceObject = nullptr;

}  // namespace

void shareWithViews(AppService& appService) {
    sharedAppServiceObject = &appService;
}

AppService* sharedAppService() {
    return sharedAppServiceObject;
}

void registerViewModule() {
    static const bool registered = (qml_register_types_NuvikXR_Services(), true);
    (void)registered;
}

}  // namespace nvx
