/*
 * Puts a named picture on a button or image view and records the asked name as a property of the
 * same widget. The name is kept even when the loader returns a null image. The button setter and
 * imageNameOf both take their property key from propertyFor, so they agree on each state.
 */
#include "app/widgets/ImageNames.h"

#include "app/widgets/ImageLoader.h"
#include "app/widgets/UIImageView.h"

#include <QVariant>

namespace {

QByteArray propertyFor(UIButton::State state)
{
    switch (state) {
    case UIButton::State::Normal:
        return "imageName";
    case UIButton::State::Highlighted:
        return "imageName.highlighted";
    case UIButton::State::Disabled:
        return "imageName.disabled";
    case UIButton::State::Selected:
        return "imageName.selected";
    }
    // Reached only by a value outside the enumeration; it then shares the normal state's key.
    return "imageName";
}

} // namespace

void setImageNamed(UIButton *button, const QString &name, UIButton::State state)
{
    button->setImage(name.isEmpty() ? QImage() : ImageLoader::imageNamed(name), state);
    button->setProperty(propertyFor(state).constData(), name);
}

void setImageNamed(UIImageView *view, const QString &name)
{
    view->setImage(name.isEmpty() ? QImage() : ImageLoader::imageNamed(name));
    view->setProperty("imageName", name);
}

QString imageNameOf(const QWidget *view, UIButton::State state)
{
    return view->property(propertyFor(state).constData()).toString();
}
