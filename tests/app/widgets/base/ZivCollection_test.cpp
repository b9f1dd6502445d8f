// Collections on real forms built in code: naming in design, Insert, Delete, Clear and SetIndex, items
// joining the first collection of their class, the children listed for storing, one OnChanged per
// collection after loading, and every error with the state left as it was.
#include "app/widgets/base/ZivCollection.h"
#include "framework/Exception.h"
#include "framework/Form.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace kx::widgets {
namespace {

// Runs TZivCollection through small owner and item classes and checks names, order, component
// counts and change events. Holder carries two collections of Item, and Book carries one of Page,
// whose items are controls. An item is made with the holder or book as its owner, either through
// the collection's Add or Insert or directly through fw::Create, and both ways lead into one of
// that owner's collections. The fixture supplies a form in design state with a Holder on it and
// counts the events of its first collection. Tests that need run time, loading or no form at all
// build their own objects.
class Item : public TZivCollectible {
public:
    using TZivCollectible::TZivCollectible;
    std::string ClassName() const override { return "Item"; }
};

class SpecialItem : public Item {
public:
    using Item::Item;
    // The stem of generated names, to which a number is added, giving "Special1". Item has no
    // override, so its items are called "CollectionItem" and a number.
    std::string GetBaseName() const override { return "Special"; }
};

// Derives from TZivCollectible directly and not from Item, so neither collection of a Holder
// accepts it.
class OtherItem : public TZivCollectible {
public:
    using TZivCollectible::TZivCollectible;
};

class Page : public TZivCollectibleControl {
public:
    using TZivCollectibleControl::TZivCollectibleControl;
    std::string GetBaseName() const override { return "Page"; }
};

// A component holding two collections, the second of the same item class as the first.
class Holder : public TZivComponent {
public:
    explicit Holder(fw::Component* owner, bool noNaming = false)
        : TZivComponent(owner), items(this, ItemClassOf<Item>()), more(this, ItemClassOf<Item>()) {
        SetNoAutoNaming(noNaming);
    }
    // The order of these two members matters: C++ constructs them as declared, and the tests count
    // on items being the first collection, both when an item looks for its place and when the
    // children are listed.
    TZivCollection items;
    TZivCollection more;
};

// A control holding a collection of pages.
class Book : public TZivCustomControl {
public:
    explicit Book(fw::Component* owner) : TZivCustomControl(owner), pages(this, ItemClassOf<Page>()) {}
    TZivCollection pages;
};

std::vector<std::string> namesOf(const TZivCollection& collection) {
    std::vector<std::string> names;
    for (int i = 0; i < collection.GetCount(); ++i) {
        names.push_back(collection.GetItem(i)->Name());
    }
    return names;
}

class ZivCollectionTest : public ::testing::Test {
protected:
    ZivCollectionTest() {
        form.SetDesigning(true);
        holder = fw::Create<Holder>(&form);
        holder->SetName("Holder1");
        // The sender is the collection itself, not the component that holds it. The second
        // collection has no handler unless a test sets one.
        holder->items.OnChanged = [this](fw::Object* sender) {
            EXPECT_EQ(sender, &holder->items);
            ++changes;
        };
    }

    // Compares the whole message, so a changed wording fails too. ADD_FAILURE does not leave the
    // function, so the calling test goes on to check the state after a missing error.
    void ExpectError(const std::function<void()>& action, const std::string& text) {
        try {
            action();
            ADD_FAILURE() << "no error, expected " << text;
        } catch (const fw::Exception& error) {
            EXPECT_EQ(error.Message(), text);
        }
    }

    fw::Form form{nullptr};
    // Owned by the form. A test that deletes it earlier must not use it afterwards.
    Holder* holder;
    int changes = 0;
};

TEST_F(ZivCollectionTest, AddedItemsTakeTheFirstFreeNamesOnTheForm) {
    auto* existing = fw::Create<TZivComponent>(&form);
    // This component belongs to the form and not to the holder, yet its name counts as taken: 1 is
    // skipped and the three items get 2, 3 and 4.
    existing->SetName("CollectionItem1");
    for (int i = 0; i < 3; ++i) {
        fw::Component* item = holder->items.Add();
        EXPECT_EQ(item->Owner(), holder);
    }
    EXPECT_EQ(namesOf(holder->items),
              (std::vector<std::string>{"CollectionItem2", "CollectionItem3", "CollectionItem4"}));
    // A lower bound only: each added item must be reported, but the number of events for one Add
    // is left open.
    EXPECT_GE(changes, 3);

    // A descendant's stem; a name freed by a deleted item is used again.
    holder->items.SetItemClass(ItemClassOf<SpecialItem>());
    EXPECT_EQ(holder->items.Add()->Name(), "Special1");
    // Removes CollectionItem2. CollectionItem1 is still held by the other component, so 2 is the
    // lowest free number for the next Item, which goes to the end of the list; CollectionItem3 is
    // now at index 0.
    holder->items.Delete(0);
    holder->items.SetItemClass(ItemClassOf<Item>());
    EXPECT_EQ(holder->items.Add()->Name(), "CollectionItem2");

    // ItemByName is exact.
    EXPECT_EQ(holder->items.ItemByName("CollectionItem3"), holder->items.GetItem(0));
    EXPECT_EQ(holder->items.ItemByName("collectionitem3"), nullptr);
    EXPECT_EQ(holder->items.ItemByName("Nothing"), nullptr);
}

TEST_F(ZivCollectionTest, ItemsStayUnnamedAtRunTimeWhileLoadingAndWhenTheOwnerSaysSo) {
    fw::Form runTime(nullptr);
    auto* plain = fw::Create<Holder>(&runTime);
    EXPECT_EQ(plain->items.Add()->Name(), "");

    // On the design form again, so here it is the holder's own flag that keeps the name empty.
    auto* quiet = fw::Create<Holder>(&form, true);
    EXPECT_EQ(quiet->items.Add()->Name(), "");

    // Without a form the generated name is the stem and 1.
    Holder alone(nullptr);
    auto* item = dynamic_cast<Item*>(alone.items.Add());
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->GenerateName(), "CollectionItem1");
}

TEST_F(ZivCollectionTest, InsertPlacesTheNewItemAndClampsTheIndex) {
    for (int i = 0; i < 3; ++i) {
        holder->items.Add();
    }
    // A negative index appends: with three items the new one lands at index 3 and is named
    // CollectionItem4.
    fw::Component* appended = holder->items.Insert(-5);
    EXPECT_EQ(holder->items.IndexOf(appended), 3);
    // Names follow the order of creation, not the position: the fifth item made is CollectionItem5
    // although it stands at index 1.
    fw::Component* inserted = holder->items.Insert(1);
    EXPECT_EQ(holder->items.GetItem(1), inserted);
    EXPECT_EQ(namesOf(holder->items), (std::vector<std::string>{"CollectionItem1", "CollectionItem5", "CollectionItem2",
                                                                "CollectionItem3", "CollectionItem4"}));
    fw::Component* beyond = holder->items.Insert(99);
    EXPECT_EQ(holder->items.IndexOf(beyond), 5);

    // An item class that makes no collectible items: Insert answers null.
    holder->items.SetItemClass(ItemClassOf<TZivComponent>());
    const int count = holder->ComponentCount();
    EXPECT_EQ(holder->items.Insert(0), nullptr);
    // The component was still made with the holder as its owner, so the count rises by one
    // although no item is returned.
    EXPECT_EQ(holder->ComponentCount(), count + 1);
}

TEST_F(ZivCollectionTest, DeleteClearAndSetIndex) {
    for (int i = 0; i < 3; ++i) {
        holder->items.Add();
    }
    const int components = holder->ComponentCount();
    changes = 0;
    holder->items.Delete(10);
    holder->items.Delete(-1);
    EXPECT_EQ(holder->items.GetCount(), 3);
    EXPECT_EQ(holder->ComponentCount(), components);
    // An index outside the list removes nothing, but each of the two calls still raises OnChanged.
    EXPECT_EQ(changes, 2);

    auto* last = dynamic_cast<Item*>(holder->items.GetItem(2));
    ASSERT_NE(last, nullptr);
    last->SetIndex(0);
    EXPECT_EQ(last->GetIndex(), 0);
    EXPECT_EQ(namesOf(holder->items),
              (std::vector<std::string>{"CollectionItem3", "CollectionItem1", "CollectionItem2"}));
    // Clamped to the last position, 2, which restores the order 1, 2, 3. Delete(1) below therefore
    // removes CollectionItem2.
    last->SetIndex(50);
    EXPECT_EQ(last->GetIndex(), 2);

    holder->items.Delete(1);
    EXPECT_EQ(namesOf(holder->items), (std::vector<std::string>{"CollectionItem1", "CollectionItem3"}));
    EXPECT_EQ(holder->ComponentCount(), components - 1);

    // In design each freed item tells its collection; Clear itself adds nothing.
    changes = 0;
    holder->items.Clear();
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(holder->items.GetCount(), 0);
    // Measured from before Delete(1): one item went there and two in Clear.
    EXPECT_EQ(holder->ComponentCount(), components - 3);
}

TEST_F(ZivCollectionTest, AnOwnerFreedInDesignTellsNoCollection) {
    // Freed by itself, not with the form: its collections go before it counts as being destroyed.
    holder->items.Add();
    holder->items.Add();
    holder->more.Add();
    int moreChanges = 0;
    // Set after the items were added, so only events from the deletion could be counted.
    holder->more.OnChanged = [&](fw::Object*) { ++moreChanges; };
    changes = 0;
    delete holder;
    holder = nullptr;
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(moreChanges, 0);

    // The same for a control whose items are controls.
    auto* book = fw::Create<Book>(&form);
    book->SetParent(&form);
    book->pages.Add();
    book->pages.Add();
    int pageChanges = 0;
    book->pages.OnChanged = [&](fw::Object*) { ++pageChanges; };
    delete book;
    EXPECT_EQ(pageChanges, 0);
    EXPECT_EQ(form.ComponentCount(), 0);
}

TEST_F(ZivCollectionTest, ReadItemsJoinTheFirstCollectionOfTheirClassAddPutsItsOwnInPlace) {
    // Made with the holder as owner and without Add, the way a streamer makes them. SpecialItem
    // descends from Item, so the same collection takes it.
    fw::Create<Item>(holder);
    fw::Create<SpecialItem>(holder);
    EXPECT_EQ(holder->items.GetCount(), 2);
    EXPECT_EQ(holder->more.GetCount(), 0);

    // By class alone this item would go to the first collection, which takes Item too; Add must
    // still leave it in the collection it was called on.
    fw::Component* added = holder->more.Add();
    EXPECT_EQ(holder->more.GetCount(), 1);
    EXPECT_EQ(holder->more.GetItem(0), added);
    EXPECT_EQ(holder->items.GetCount(), 2);

    // The streamer lists the stored collections' items in order; the owner owns what it lists.
    std::vector<fw::Component*> children;
    holder->GetChildren([&](fw::Component* child) { children.push_back(child); }, &form);
    EXPECT_EQ(children, (std::vector<fw::Component*>{holder->items.GetItem(0), holder->items.GetItem(1), added}));
    EXPECT_EQ(holder->GetChildOwner(), holder);
    holder->items.SetStored(false);
    children.clear();
    holder->GetChildren([&](fw::Component* child) { children.push_back(child); }, &form);
    EXPECT_EQ(children, (std::vector<fw::Component*>{added}));
    // The lookup goes by class: it answers the first collection even though the item sits in the
    // second and the first is no longer stored.
    EXPECT_EQ(holder->CollectionStreamer()->CollectionFromType(added), &holder->items);
}

TEST_F(ZivCollectionTest, LoadingEndsWithOneChangeForEachCollection) {
    fw::Form loaded(nullptr);
    loaded.BeginLoading();
    auto* owner = fw::Create<Holder>(&loaded);
    int itemsChanged = 0;
    int moreChanged = 0;
    owner->items.OnChanged = [&](fw::Object*) { ++itemsChanged; };
    owner->more.OnChanged = [&](fw::Object*) { ++moreChanged; };
    fw::Create<Item>(owner)->SetName("First");
    fw::Create<Item>(owner)->SetName("Second");
    EXPECT_EQ(itemsChanged, 0);
    loaded.EndLoading();
    EXPECT_EQ(itemsChanged, 1);
    // The second collection is told as well, although it received no items.
    EXPECT_EQ(moreChanged, 1);
    EXPECT_EQ(namesOf(owner->items), (std::vector<std::string>{"First", "Second"}));

    // Without a form nothing is told.
    Holder alone(nullptr);
    int aloneChanged = 0;
    alone.items.OnChanged = [&](fw::Object*) { ++aloneChanged; };
    alone.items.Add();
    alone.items.Delete(0);
    EXPECT_EQ(aloneChanged, 0);
}

TEST_F(ZivCollectionTest, ControlItemsJoinAControlsCollection) {
    auto* book = fw::Create<Book>(&form);
    book->SetName("Book1");
    book->SetParent(&form);
    auto* page = dynamic_cast<Page*>(book->pages.Add());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->Name(), "Page1");
    EXPECT_EQ(page->Collection(), &book->pages);
    EXPECT_EQ(book->pages.Add()->Name(), "Page2");
    EXPECT_EQ(book->pages.ParentForm(), &form);
    // Deleting the item directly, without the collection's Delete, also takes it off the list.
    delete page;
    EXPECT_EQ(book->pages.GetCount(), 1);
    EXPECT_EQ(book->pages.GetEditorCaption(), "Editing TZivCollection");
    // The handler gets the default caption by reference and may change it in place.
    book->pages.OnGetEditorCaption = [](std::string& caption) { caption += " (pages)"; };
    EXPECT_EQ(book->pages.GetEditorCaption(), "Editing TZivCollection (pages)");
}

TEST_F(ZivCollectionTest, ErrorsLeaveTheStateAsItWas) {
    // An owner that is no set component.
    fw::Component plain(nullptr);
    ExpectError([&] { TZivCollection collection(&plain, ItemClassOf<Item>()); },
                "Owner must be a TZivComponent or TZivCustomComponent descendant");
    ExpectError([&] { fw::Create<Item>(&plain); }, "Owner must be a TZivComponent or TZivCustomComponent descendant");
    // The refused item must not remain among the owner's components.
    EXPECT_EQ(plain.ComponentCount(), 0);

    // An owner without collections.
    auto* bare = fw::Create<TZivComponent>(&form);
    ExpectError([&] { fw::Create<Item>(bare); }, "No collection exists in the owner component");
    EXPECT_EQ(bare->ComponentCount(), 0);

    // An item of a class no collection takes.
    const int count = holder->ComponentCount();
    ExpectError([&] { fw::Create<OtherItem>(holder); }, "No collection found for this type");
    EXPECT_EQ(holder->ComponentCount(), count);

    // An item moved into a collection of another class.
    auto* item = dynamic_cast<Item*>(holder->items.Add());
    ASSERT_NE(item, nullptr);
    auto* book = fw::Create<Book>(&form);
    ExpectError([&] { item->SetCollection(&book->pages); }, "Item incompatible with collection");
    EXPECT_EQ(item->Collection(), &holder->items);
    EXPECT_EQ(holder->items.IndexOf(item), 0);

    // No item class.
    holder->more.SetItemClass(nullptr);
    ExpectError([&] { holder->more.Add(); }, "Item class not set");
    // The one extra component is the item added above; the failed Add left nothing behind.
    EXPECT_EQ(holder->ComponentCount(), count + 1);

    // Outside the list.
    EXPECT_THROW(holder->items.GetItem(1), fw::EListError);
    EXPECT_THROW(holder->items.GetItem(-1), fw::EListError);
}

} // namespace
} // namespace kx::widgets
