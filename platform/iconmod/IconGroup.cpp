/*
 * Replaces or reads one icon within a program's resource list in memory. A group resource is a
 * small directory whose entries carry image numbers, while the image bytes sit in separate
 * resources found by those numbers. Replacing collects the numbers the old group names and those
 * other groups name, erases the old group with the images no other group needs, then appends new
 * images and a directory naming them. Reading goes the other way, from directory entry to number
 * to image bytes.
 */
#include "platform/iconmod/IconGroup.h"

#include <algorithm>
#include <set>

#include "platform/iconmod/PeBytes.h"

namespace {

constexpr size_t kGroupHeaderSize = 6;
constexpr size_t kGroupEntrySize = 14;

bool IsGroup(const TResourceItem& item, const TResourceId& group) {
    return !item.Type.IsName && item.Type.Id == kResourceGroupIcon && item.Name.Matches(group);
}

// The image numbers a group lists (a damaged group lists those it holds completely).
std::vector<uint16_t> GroupImageIds(const std::string& data) {
    std::vector<uint16_t> ids;
    if (data.size() < kGroupHeaderSize) return ids;
    // Takes the smaller of the stored count and the entries that fit: 34 bytes hold (34 - 6) / 14
    // = 2 entries, even if the header claims 5.
    const size_t count = std::min<size_t>(Get16(data, 4), (data.size() - kGroupHeaderSize) / kGroupEntrySize);
    for (size_t i = 0; i < count; ++i) ids.push_back(Get16(data, kGroupHeaderSize + i * kGroupEntrySize + 12));
    return ids;
}

}  // namespace

bool ReplaceIconGroup(std::vector<TResourceItem>& resources, const TResourceId& group,
                      const std::vector<TIconImage>& images, std::string& error) {
    uint16_t language = 0;
    bool found = false;
    std::set<uint16_t> oldIds;
    std::set<uint16_t> keptIds;  // images other groups still use
    for (const TResourceItem& item : resources) {
        if (IsGroup(item, group)) {
            // The first matching group in the list decides the language; later ones in other
            // languages are erased without a say.
            if (!found) language = item.Language;
            found = true;
            for (uint16_t id : GroupImageIds(item.Data)) oldIds.insert(id);
        } else if (!item.Type.IsName && item.Type.Id == kResourceGroupIcon) {
            for (uint16_t id : GroupImageIds(item.Data)) keptIds.insert(id);
        }
    }
    // Erasing comes before the search for free numbers, so the new images can take over the
    // numbers freed here. The language of an image is not compared: a number goes in all its
    // languages or stays in all.
    std::erase_if(resources, [&](const TResourceItem& item) {
        if (IsGroup(item, group)) return true;
        return !item.Type.IsName && item.Type.Id == kResourceIcon && !item.Name.IsName && oldIds.count(item.Name.Id) &&
               !keptIds.count(item.Name.Id);
    });

    std::set<uint16_t> used;
    for (const TResourceItem& item : resources)
        if (!item.Type.IsName && item.Type.Id == kResourceIcon && !item.Name.IsName) used.insert(item.Name.Id);
    std::string groupData;
    Put16(groupData, 0);
    Put16(groupData, 1);
    Put16(groupData, static_cast<uint16_t>(images.size()));
    // Wider than the 16-bit numbers so that it can reach 0x10000 and end the search; a 16-bit
    // counter would wrap to 0. With 1 and 3 in use, two images get 2 and 4.
    uint32_t next = 1;
    for (const TIconImage& image : images) {
        while (next <= 0xFFFF && used.count(static_cast<uint16_t>(next))) ++next;
        // The old group is already erased and some new images may be appended by now, so after
        // false the caller must not go on with this list.
        if (next > 0xFFFF) {
            error = "no free numbers are left for the icon's images";
            return false;
        }
        const auto id = static_cast<uint16_t>(next++);
        TResourceItem icon;
        icon.Type = TResourceId::FromId(kResourceIcon);
        icon.Name = TResourceId::FromId(id);
        icon.Language = language;
        icon.Data = image.Data;
        resources.push_back(std::move(icon));

        groupData += static_cast<char>(image.Width);
        groupData += static_cast<char>(image.Height);
        groupData += static_cast<char>(image.ColorCount);
        groupData += static_cast<char>(image.Reserved);
        Put16(groupData, image.Planes);
        Put16(groupData, image.BitCount);
        Put32(groupData, static_cast<uint32_t>(image.Data.size()));
        Put16(groupData, id);
    }
    TResourceItem entry;
    entry.Type = TResourceId::FromId(kResourceGroupIcon);
    entry.Name = group;
    entry.Language = language;
    entry.Data = groupData;
    resources.push_back(std::move(entry));
    return true;
}

bool ReadIconGroup(const std::vector<TResourceItem>& resources, const TResourceId& group,
                   std::vector<TIconImage>& images, std::string& error) {
    images.clear();
    const auto groupItem =
        std::find_if(resources.begin(), resources.end(), [&](const TResourceItem& item) { return IsGroup(item, group); });
    if (groupItem == resources.end()) {
        error = "no icon group " + group.Text();
        return false;
    }
    const std::string& data = groupItem->Data;
    // Stricter than GroupImageIds: a directory shorter than its count is refused here, because a
    // partial icon would be of no use to the caller.
    if (data.size() < kGroupHeaderSize || Get16(data, 0) != 0 || Get16(data, 2) != 1 ||
        data.size() < kGroupHeaderSize + kGroupEntrySize * Get16(data, 4)) {
        error = "the icon group " + group.Text() + " is damaged";
        return false;
    }
    for (size_t i = 0; i < Get16(data, 4); ++i) {
        const size_t at = kGroupHeaderSize + i * kGroupEntrySize;
        TIconImage image;
        image.Width = static_cast<uint8_t>(data[at]);
        image.Height = static_cast<uint8_t>(data[at + 1]);
        image.ColorCount = static_cast<uint8_t>(data[at + 2]);
        image.Reserved = static_cast<uint8_t>(data[at + 3]);
        image.Planes = Get16(data, at + 4);
        image.BitCount = Get16(data, at + 6);
        const uint16_t id = Get16(data, at + 12);
        // The image in the group's language, else in any.
        const TResourceItem* icon = nullptr;
        for (const TResourceItem& item : resources) {
            if (item.Type.IsName || item.Type.Id != kResourceIcon || item.Name.IsName || item.Name.Id != id) continue;
            // The first image with the number serves as a fallback; one in the group's language
            // found later replaces it.
            if (!icon || item.Language == groupItem->Language) icon = &item;
        }
        if (!icon) {
            error = "the icon group " + group.Text() + " names the missing image " + std::to_string(id);
            return false;
        }
        image.Data = icon->Data;
        images.push_back(std::move(image));
    }
    return true;
}
