#pragma once
// Writes skeletal-animation exports (the JSON form that engine::SkeletonData::read_json reads) from
// a short description, one statement a line; '#' starts a comment.
//
//   bone NAME [PARENT] [length=L] [x=X] [y=Y] [rotation=DEG] [scaleX=S] [scaleY=S] [flipX] [flipY]
//        [inheritScale=false] [inheritRotation=false]
//   slot NAME BONE [ATTACHMENT] [color=RRGGBBAA] [blend=normal|additive|multiply|screen]
//   region SLOT KEY [image=NAME] [skin=SKIN] [x=] [y=] [rotation=] [scaleX=] [scaleY=] [width=]
//          [height=] [color=]
//   mesh SLOT KEY vertices=x,y,... uvs=u,v,... triangles=i,j,k,... [hull=N] [image=] [skin=]
//        [width=] [height=] [color=]
//   skinnedmesh SLOT KEY weights=BONE,x,y,w|BONE,x,y,w;... uvs=... triangles=... (weights: one
//        vertex per ';', its bones separated by '|')
//   skin SKIN SLOT KEY[=IMAGE] ...        regions of a named skin
//   event NAME [int=I] [float=F] [string=S]
//   anim NAME                             the following keys belong to this animation
//     rotate BONE T:DEG ...               T:VALUE[~stepped | ~cx1,cy1,cx2,cy2] sets the curve to the
//     translate BONE T:X,Y ...            next key
//     scale BONE T:X,Y ...
//     flipX BONE T:true|false ...   flipY BONE T:true|false ...
//     attachment SLOT T:KEY ...           '-' for none
//     color SLOT T:RRGGBBAA ...
//     emit T EVENT [int=] [float=] [string=]
//     order T [SLOT:OFFSET ...]           no offsets: back to the setup order
//   data FILE                             copies the top-level keys of the JSON record FILE (a path
//                                         relative to the description's folder) into the export, so
//                                         one module can be both an export and a data record
//
// Every attachment key that a slot or an attachment key names and no skin holds for that slot
// becomes a region of the default skin showing the picture of that name, 100 by 100 units. An
// event that is emitted but not declared is declared with no values.
#include <filesystem>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace skeleton_author {

// The export for the description; on a mistake returns null JSON and writes "line N: ..." into
// error.
nlohmann::json author_export(std::string_view description, std::string* error,
                             const std::filesystem::path& folder = {});

// Writes the export of one description file; false with a message on a mistake.
bool author_file(const std::filesystem::path& description, const std::filesystem::path& out, std::string* error);

}  // namespace skeleton_author
