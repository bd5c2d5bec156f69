#pragma once
// Icon groups among a program's resources: a group (type 14) lists its images by number, each
// image is a resource of type 3.

#include <string>
#include <vector>

#include "platform/iconmod/IconFile.h"
#include "platform/iconmod/PeImage.h"

constexpr uint16_t kResourceIcon = 3;
constexpr uint16_t kResourceGroupIcon = 14;

// Replaces the icon group `group` (all its languages) and the images only it used by `images`,
// numbered with the lowest free image numbers; without such a group it is added. The group keeps
// the language of the one it replaces (neutral for a new one). False with the reason when no
// image numbers are left.
bool ReplaceIconGroup(std::vector<TResourceItem>& resources, const TResourceId& group,
                      const std::vector<TIconImage>& images, std::string& error);

// The images of the icon group `group`, as an icon file would hold them. False with the reason
// when there is no such group or it names an image that is missing.
bool ReadIconGroup(const std::vector<TResourceItem>& resources, const TResourceId& group,
                   std::vector<TIconImage>& images, std::string& error);
