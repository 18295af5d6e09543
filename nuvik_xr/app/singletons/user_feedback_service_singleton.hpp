#pragma once
#include "services/user_feedback_service.hpp"
#include "singletons/view_module.hpp"

namespace nvx {

// The started service; none when it was not started.
struct UserFeedbackServiceSingleton {
    Q_GADGET
    QML_FOREIGN(nvx::UserFeedbackService)
    QML_NAMED_ELEMENT(UserFeedbackService)
    QML_SINGLETON

  public:
    static UserFeedbackService* create(QQmlEngine*, QJSEngine*) { return started<UserFeedbackService>(); }
};

}  // namespace nvx
