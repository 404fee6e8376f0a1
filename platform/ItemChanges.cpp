#include "platform/ItemChanges.h"

#include "platform/Dialog.h"

#include <QComboBox>
#include <QLineEdit>

namespace platform {

void WhenItemTextChanges(Dialog& dialog, int id, std::function<void()> changed)
{
    QWidget* item = dialog.Item(id);
    if (auto* edit = qobject_cast<QLineEdit*>(item)) {
        QObject::connect(edit, &QLineEdit::textChanged, &dialog, [changed] { changed(); });
    } else if (auto* combo = qobject_cast<QComboBox*>(item)) {
        // A selection sets the edit text, except when the entry's text equals it: both are needed.
        QObject::connect(combo, &QComboBox::editTextChanged, &dialog, [changed] { changed(); });
        QObject::connect(combo, &QComboBox::currentIndexChanged, &dialog, [changed] { changed(); });
    }
}

} // namespace platform
