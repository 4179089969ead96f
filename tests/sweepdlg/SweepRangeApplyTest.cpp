/*
 * Drives the sweep dialog's range fields as a user would: text goes into a field marked as edited,
 * Apply is clicked, and then the model's search range and the shown values are checked. Refused
 * input must leave the model untouched, and committing one field on its own must not apply edits
 * pending elsewhere.
 */
#include "SweepDlgFixture.h"

#include "CEntryField.h"

#include <QPushButton>

// The sweep dialog's range goes to the model as one triple; the fields show
// what the model made of it, the step the sample limit left included.

namespace {

using SweepRangeApply = SweepDlgFixture;

// Sets the text and marks the field modified, as typing would.
void TypeInto(CEntryField* field, const char* text)
{
    field->setText(QString::fromUtf8(text));
    field->setModified(true);
}

TEST_F(SweepRangeApply, ShowsTheStepTheSampleLimitLeftAndGivesTheAskedOneBack)
{
    MakeModel();  // 90 kHz .. 110 kHz
    Open();
    TypeInto(Field("IDC_STEPFRQ"), "1");
    Click("IDC_APPLY");
    // An asked 1 Hz step over the 20 kHz range would need 20001 samples, so the model widens it to
    // 20000/1022 Hz, and the field shows that step.
    EXPECT_DOUBLE_EQ(model->GetSearchStepFrq(), 20000.0 / 1022.0);
    EXPECT_DOUBLE_EQ(Field("IDC_STEPFRQ")->GetValue(), 20000.0 / 1022.0);

    TypeInto(Field("IDC_SPAN"), "500 Hz");
    Click("IDC_APPLY");
    // The span keeps the 100 kHz centre, giving 100000 ± 250; the asked 1 Hz step now fits in 501
    // samples, so the model takes it back.
    EXPECT_EQ(model->GetSearchStartFrq(), 99750.0);
    EXPECT_EQ(model->GetSearchEndFrq(), 100250.0);
    EXPECT_EQ(model->GetSearchStepFrq(), 1.0);
    EXPECT_EQ(Field("IDC_STEPFRQ")->text(), QStringLiteral("1.00Hz"));
}

TEST_F(SweepRangeApply, RefusedRangesLeaveTheModelAndSayWhy)
{
    MakeModel();
    Open();
    struct Case {
        const char* field;
        const char* typed;
        const char* reason;
    };
    const Case cases[] = {
        {"IDC_STARTFRQ", "abc", "\"abc\" is not a number"},
        {"IDC_STARTFRQ", "200 kHz", "the start must lie below the end"},
        {"IDC_ENDFRQ", "1 mV", "the unit mV does not fit this field (Hz)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " <- " + c.typed);
        TypeInto(Field(c.field), c.typed);
        Click("IDC_APPLY");
        // Each refusal leaves the range at 90 to 110 kHz and both fields back at the model's
        // values, while the refused field keeps its reason.
        EXPECT_EQ(model->GetSearchStartFrq(), 90000.0);
        EXPECT_EQ(model->GetSearchEndFrq(), 110000.0);
        EXPECT_TRUE(Field(c.field)->IsRefused());
        EXPECT_EQ(Field(c.field)->Refusal(), c.reason);
        EXPECT_EQ(Field("IDC_STARTFRQ")->GetValue(), 90000.0);
        EXPECT_EQ(Field("IDC_ENDFRQ")->GetValue(), 110000.0);
    }
}

TEST_F(SweepRangeApply, ASteppedFieldLeavesWhatWasTypedElsewhere)
{
    MakeModel();
    Open();
    TypeInto(Field("IDC_STARTFRQ"), "95000");
    // Committing this one field updates only its model value; the unapplied start text stays in
    // its field until Apply.
    Field("IDC_STEPTIME")->SetValueNotify(30.0);  // as after a step's commit delay
    EXPECT_EQ(model->GetSearchStepTime(), 30);
    EXPECT_EQ(model->GetSearchStartFrq(), 90000.0);
    EXPECT_EQ(Field("IDC_STARTFRQ")->text(), QStringLiteral("95000"));

    Click("IDC_APPLY");
    EXPECT_EQ(model->GetSearchStartFrq(), 95000.0);
}

}  // namespace
