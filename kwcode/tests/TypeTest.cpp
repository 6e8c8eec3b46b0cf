/*
 * Checks the IType descriptors returned by GetType: names in a fixed class-name form, comparison
 * by described type, cloning, and creation of default objects. It also checks CKWAny, whose
 * any_cast returns a pointer to the held value when the requested type matches and throws
 * CKWBad_Any_Cast when the type differs, the holder is empty or the pointer is null.
 */
#include <gtest/gtest.h>

#include <memory>

#include "Data/CKWAny.h"
#include "Data/CKWException.h"
#include "Data/CKWObject.h"
#include "Data/CKWString.h"
#include "Data/Color.h"
#include "DiagnosticsCapture.h"

using namespace Kabelwurm::Data;

namespace {

// Template arguments are joined by a comma without a blank, and int64_t is spelled __int64.
TEST(TypeDescriptor, NamesAreTheEditorsClassNames) {
    struct Case {
        IType* type;
        const char* name;
    } cases[] = {
        {CKWObject<int, int>().GetType(), "class Kabelwurm::Data::CKWObject<int,int>"},
        {CKWObject<unsigned int, unsigned int>().GetType(),
         "class Kabelwurm::Data::CKWObject<unsigned int,unsigned int>"},
        {CKWObject<unsigned short, unsigned short>().GetType(),
         "class Kabelwurm::Data::CKWObject<unsigned short,unsigned short>"},
        {CKWObject<unsigned char, unsigned char>().GetType(),
         "class Kabelwurm::Data::CKWObject<unsigned char,unsigned char>"},
        {CKWObject<int64_t, int64_t>().GetType(), "class Kabelwurm::Data::CKWObject<__int64,__int64>"},
        {CKWObject<float, float>().GetType(), "class Kabelwurm::Data::CKWObject<float,float>"},
        {CKWObject<bool, bool>().GetType(), "class Kabelwurm::Data::CKWObject<bool,bool>"},
        {CKWObject<_, _>().GetType(),
         "class Kabelwurm::Data::CKWObject<struct Kabelwurm::Data::_,struct Kabelwurm::Data::_>"},
        {CKWObject<unsigned int, vorlak::Color>().GetType(),
         "class Kabelwurm::Data::CKWObject<unsigned int,class vorlak::Color>"},
        {vorlak::Color(0, 0, 0, 0).GetType(), "class vorlak::Color"},
        {CKWString().GetType(), "class Kabelwurm::Data::CKWString"},
        {CKWFileName().GetType(), "class Kabelwurm::Data::CKWFileName"},
        {CKWEditableString().GetType(), "class Kabelwurm::Data::CKWEditableString"},
        {CKWNumericString().GetType(), "class Kabelwurm::Data::CKWNumericString"},
    };
    // A descriptor's ToString is its name.
    for (const Case& c : cases) {
        EXPECT_STREQ(c.type->GetName(), c.name);
        EXPECT_STREQ(c.type->ToString(), c.name);
    }
}

TEST(TypeDescriptor, TemplateArgumentsEndingInABracketGetABlank) {
    const char* const arguments[] = {"int", "class Outer<int>"};
    // A blank goes before the closing bracket only when the last argument itself ends in '>'.
    EXPECT_EQ(KWTemplateTypeName("class Holder", arguments, 2), "class Holder<int,class Outer<int> >");
}

TEST(TypeDescriptor, IdentityAndCreatedObjects) {
    CKWObject<float, float> a, b;
    // Two objects of one type share the same descriptor pointer.
    EXPECT_EQ(a.GetType(), b.GetType());
    using UIntObject = CKWObject<unsigned int, unsigned int>;
    using IntObject = CKWObject<int, int>;
    EXPECT_FALSE(IntObject().GetType()->IsSameType(*UIntObject().GetType()));
    // A descriptor built directly on the stack still counts as the same type as the one an object
    // returns.
    const CKWType<CKWObject<float, float>> onStack;
    EXPECT_TRUE(onStack.IsSameType(*a.GetType()));
    EXPECT_FALSE(CKWString().GetType()->IsSameType(*CKWFileName().GetType()));

    struct Case {
        IType* type;
        const char* createdName;
        const char* createdText;
    } cases[] = {
        {CKWObject<int, int>().GetType(), "class Kabelwurm::Data::CKWObject<int,int>", "0"},
        {CKWObject<bool, bool>().GetType(), "class Kabelwurm::Data::CKWObject<bool,bool>", "false"},
        {CKWString().GetType(),
         "class Kabelwurm::Data::CKWObject<struct Kabelwurm::Data::_,struct Kabelwurm::Data::_>", "<N/A>"},
        {CKWFileName().GetType(),
         "class Kabelwurm::Data::CKWObject<struct Kabelwurm::Data::_,struct Kabelwurm::Data::_>", "<N/A>"},
        {vorlak::Color(1, 1, 1, 1).GetType(), "class Kabelwurm::Data::CKWObject<unsigned int,class vorlak::Color>",
         "0"},
    };
    // String descriptors create a bare CKWObject<_,_> showing "<N/A>", and Color creates a
    // CKWObject<unsigned int, Color> showing "0". Every clone matches its descriptor.
    for (const Case& c : cases) {
        std::unique_ptr<IObject> created(c.type->CreateObject());
        EXPECT_STREQ(created->GetType()->GetName(), c.createdName);
        EXPECT_STREQ(created->ToString(), c.createdText);
        std::unique_ptr<IType> clone(c.type->Clone());
        EXPECT_TRUE(clone->IsSameType(*c.type));
    }
}

TEST(AnyValue, ExtractionChecksTheHeldType) {
    DiagnosticsCapture capture;
    // ToAny wraps the held int 7, and any_cast<int> points at it.
    CKWAny seven = CKWObject<int, int>(7).ToAny();
    ASSERT_NE(any_cast<int>(&seven), nullptr);
    EXPECT_EQ(*any_cast<int>(&seven), 7);
    // A mismatched type throws instead of returning null, and the next checks show the same for an
    // empty holder and a null pointer.
    EXPECT_THROW(any_cast<unsigned int>(&seven), CKWBad_Any_Cast);

    CKWAny empty;
    EXPECT_THROW(any_cast<int>(&empty), CKWBad_Any_Cast);
    EXPECT_THROW(any_cast<int>(static_cast<CKWAny*>(nullptr)), CKWBad_Any_Cast);

    // The copy holds its own int, so writing 8 through it leaves the original at 7.
    CKWAny copy(seven);
    *any_cast<int>(&copy) = 8;
    EXPECT_EQ(*any_cast<int>(&seven), 7);  // copies hold their own value

    seven = empty;  // the old holder goes, the target is empty
    EXPECT_TRUE(seven.IsEmpty());
    EXPECT_THROW(any_cast<int>(&seven), CKWBad_Any_Cast);

    CKWAny text = CKWString("abc").ToAny();
    // A string's ToAny holds the type _, so extracting _ succeeds.
    EXPECT_NO_THROW(any_cast<_>(&text));
}

}  // namespace
