/*
 * Checks CWndZvxStatic, a label that keeps its text at binding time as a template with %1
 * placeholders and later shows that template filled with a value. PreSubclassWindow, or
 * SubclassWindow on an existing QLabel, captures the template once. SetTemplateText and
 * FormatTemplate fill the template without altering it. SubclassWindow also makes the object take
 * over the bound label's parent, geometry and object name and hides that label.
 */
#include "CWndZvxStatic.h"

#include <QWidget>

#include <gtest/gtest.h>

namespace {

TEST(WndZvxStatic, KeepsTheFormTextAsTemplateAndFillsIt)
{
    QWidget dialog;
    CWndZvxStatic version(&dialog);
    EXPECT_TRUE(version.GetTemplate().isEmpty());
    // The text set before PreSubclassWindow is what becomes the template; until that call the
    // template stays empty.
    version.setText("Version %1");
    version.PreSubclassWindow();
    EXPECT_EQ(version.GetTemplate(), "Version %1");

    version.SetTemplateText("1.0.0.1");
    EXPECT_EQ(version.text(), "Version 1.0.0.1");
    // The template survives any number of fills.
    version.SetTemplateText("2.3");
    EXPECT_EQ(version.text(), "Version 2.3");
    EXPECT_EQ(version.GetTemplate(), "Version %1");
}

TEST(WndZvxStatic, EmptyResourceTextKeepsAnEmptyTemplate)
{
    CWndZvxStatic label;
    label.PreSubclassWindow();
    EXPECT_TRUE(label.GetTemplate().isEmpty());
    // With an empty template, filling gives empty text rather than the inserted value.
    EXPECT_EQ(label.FormatTemplate("x"), "");
}

TEST(WndZvxStatic, SecondBindingKeepsTheFirstTemplate)
{
    QWidget dialog;
    auto* first = new QLabel("Version %1", &dialog);
    auto* second = new QLabel("Other %1", &dialog);
    CWndZvxStatic version;
    ASSERT_TRUE(version.SubclassWindow(first));
    EXPECT_EQ(version.GetTemplate(), "Version %1");
    ASSERT_TRUE(version.SubclassWindow(second));
    EXPECT_EQ(version.GetTemplate(), "Version %1");
    // Neither a null widget nor the object itself can be bound; both return false.
    EXPECT_FALSE(version.SubclassWindow(nullptr));
    EXPECT_FALSE(version.SubclassWindow(&version));
    // Binding reparented this stack object under dialog. Detaching it here stops dialog, destroyed
    // afterwards, from deleting it a second time as its child.
    version.setParent(nullptr);
}

TEST(WndZvxStatic, SubclassingTakesThePlaceOfTheLabel)
{
    QWidget dialog;
    auto* label = new QLabel("Version %1", &dialog);
    label->setObjectName("IDC_VERSION");
    label->setGeometry(10, 20, 200, 16);
    CWndZvxStatic version;
    ASSERT_TRUE(version.SubclassWindow(label));
    EXPECT_EQ(version.parentWidget(), &dialog);
    EXPECT_EQ(version.geometry(), QRect(10, 20, 200, 16));
    EXPECT_EQ(version.objectName(), "IDC_VERSION");
    EXPECT_TRUE(label->isHidden());
    version.setParent(nullptr);
}

TEST(WndZvxStatic, EveryPlaceholderIsFilled)
{
    CWndZvxStatic label;
    label.setText("%1 / %1 %2");
    label.PreSubclassWindow();
    // Each %1 is replaced, and %2 is left as it is because only one value is filled in.
    EXPECT_EQ(label.FormatTemplate("7"), "7 / 7 %2");
    EXPECT_EQ(label.FormatTemplate("%1"), "%1 / %1 %2");  // inserted text is not rescanned
}

}  // namespace
