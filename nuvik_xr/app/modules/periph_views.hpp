#pragma once
// What the views reach of the update check, the usage events and the support prompt: the
// services as QML singletons, and the donation page from its setting.
#include <QQmlEngine>

#include "services/analytics_service.hpp"
#include "services/update_service.hpp"
#include "services/user_feedback_service.hpp"

namespace nvx {

// After the app's own types and links are registered; a service not registered yet is left out.
void registerPeriphViewTypes(QQmlEngine& engine);

}  // namespace nvx
