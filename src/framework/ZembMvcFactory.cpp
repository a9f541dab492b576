/*
 * Creates a model for the one class name it knows, otherwise answers nullptr.
 */
#include "framework/ZembMvcFactory.h"

#include "framework/HttpCommuncationModel.h"

GraphNodePattern* ZembMvcFactory::create(const std::string& className) {
    if (className == "HttpCommuncationModel") return new HttpCommuncationModel();
    return nullptr;
}
