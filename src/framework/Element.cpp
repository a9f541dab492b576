/*
 * Deletes the sub-elements that addSubElement took over.
 */
#include "framework/Element.h"

#include "framework/NameValueElement.h"

Element::~Element() {
    for (NameValueElement* element : subElements_) delete element;
}
