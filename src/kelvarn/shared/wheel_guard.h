#pragma once
// The application-wide wheel guard: a wheel over a spin box, a drop-down list (or the text field inside
// one) or a tab bar never changes it and scrolls the nearest enclosing scroll area that scrolls the
// wheel's way instead. GUI thread only.

#include <QObject>

class QCoreApplication;
class QEvent;

namespace kelvarn::shared::wheel_guard {

// The application object's dynamic property that holds its guard.
inline constexpr const char* GUARD_PROPERTY = "_tarn_input_wheel_guard";

class InputWheelGuard : public QObject
{
    Q_OBJECT
public:
    explicit InputWheelGuard(QObject* parent);

    // Consumes wheel events of guarded inputs; every other event passes after one type test.
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// Installs one guard on `app` (a second call does nothing).
void install_input_wheel_guard(QCoreApplication* app);

} // namespace kelvarn::shared::wheel_guard
