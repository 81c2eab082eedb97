#pragma once
/// A line edit with a small button at its right, for fields whose value can be looked up or
/// chosen (a file name, a code): the button emits buttonClicked.
///
///     auto *arquivo = new ui::ButtonEdit(this);
///     arquivo->setObjectName(QStringLiteral("edtArquivo"));
///     connect(arquivo, &ui::ButtonEdit::buttonClicked, this, guarded([this] { escolherArquivo(); }));

#include <QLineEdit>

class QToolButton;

namespace pesagem::ui {

class ButtonEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit ButtonEdit(QWidget *parent = nullptr);

    /// The button (objectName "Button"); its text is "…" unless given another text or icon.
    QToolButton *button() const { return m_button; }

signals:
    void buttonClicked();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QToolButton *m_button;
};

} // namespace pesagem::ui
